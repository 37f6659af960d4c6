// The host's side of tindrel --check: the machine the check reads the
// door's files on, and looks at the caller's line, the console and the
// programs the door would use, each without talking on it.
//
// The check machine is the door's own but for three things: no terminal is
// taken (the screen model runs, nothing is drawn), every key wait is
// answered at once with Enter, and pauses take no time; so a reader that
// reports and waits for a key goes straight to its stop, which the check
// catches. Its command line is the door's options given after DIR.
#pragma once

#include <cstddef>
#include <string_view>

// Installs the check machine as pc(); args are the door's options (argv[0]
// first), kept for the run.
void host_check_pc_startup(int argc, char** argv);

// Makes dir the current directory; false with the system's reason.
bool host_enter_directory(const char* dir, char* why, std::size_t cap);

// The current directory, or "." when the system cannot say.
void host_current_directory(char* out, std::size_t cap);

enum class LineTried {
  Opens,
  Missing,  // it cannot be opened
  Refused,  // it is the kernel's console, never a caller's line
};
// Opens COM port 1-4's line as the door would (TINDREL_COMn, the lent
// descriptor, or /dev/ttyS(n-1)) and lets it go again: no byte written, no
// tty setting changed, a lent descriptor left open. name gets what was
// opened; why says why it cannot be had.
LineTried host_try_line(int port, char* name, std::size_t name_cap, char* why, std::size_t why_cap);

enum class ConsoleFound {
  Terminal,  // a terminal the door would draw on
  Tmux,      // a tmux session's window, made when the door starts
  Headless,  // none, as set or as the door was started
  Unusable,  // named but not usable: why says so
};
// The console TINDREL_CONSOLE names (or the terminal on standard input):
// a device is opened and let go, a tmux session asked whether it is there.
// what gets the console's words for the summary.
ConsoleFound host_try_console(char* what, std::size_t what_cap, char* why, std::size_t why_cap);

// Where a program the door would start is (a DOS name, or a bare name on
// PATH): false when there is none that can be run.
bool host_find_program(std::string_view name, char* found, std::size_t cap);

