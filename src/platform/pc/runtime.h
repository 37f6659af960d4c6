// The runtime's halt, its exit-procedure chain and its error stop.
//
// halt(code) unwinds to main (as a Halt), which runs the exit-procedure chain
// and ends the process with the code. The chain works as on the PC: exit_proc
// holds the latest procedure; at a halt the runtime takes it, clears the slot
// and calls it, and goes on as long as a procedure leaves another one there.
// Each procedure that installs itself keeps the one it replaced and puts it
// back when it runs.
//
// A runtime error stop carries its number and place, and for a file the
// name the door knows it by; the message "Runtime error N at PLACE." (or
// "Runtime error N at PLACE: FILE." for a file) is shown once the chain has
// run (so the screen restore does not wipe it), and the exit code is N. For
// a file the classic words are followed by what the sysop needs: the real
// path, the system's reason and what to do. A noted stop message is shown
// there the same way.
#pragma once

#include <string_view>

#include "platform/pc/text.h"

// The classic runtime error numbers of the file and heap operations.
enum RuntimeErrorCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kFileAccessDenied = 5,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
  kInvalidNumericFormat = 106,
  kHeapOverflow = 203,
};

using ExitProc = void (*)();

struct Halt {
  int code;
  bool runtime_error;
  CountedText<80> place;
  Text file;    // the file a file operation failed on; empty for others
  Text detail;  // where it is, why it failed, what to do; empty for others
};

// The current exit procedure; nullptr when the chain is empty.
extern ExitProc exit_proc;

[[noreturn]] void halt(int code);
// file: the name the door opened it by; empty when no file failed.
[[noreturn]] void runtime_error(int code, std::string_view place, std::string_view file = "",
                                std::string_view detail = "");

// Runs the chain as the halt processing does. Exceptions from a procedure
// (a halt inside an exit procedure) end that procedure; the chain goes on.
void run_exit_chain();

// The stop message for a runtime error halt.
Text runtime_error_message(const Halt& h);

// The last words of a door that ends on its own account (an error report, a
// lost carrier, the time used up): kept so that they can be shown once more
// after the console is given back, where the screen restore cannot wipe them.
void note_stop_message(std::string_view line);
const Text& stop_message();
