// The kinds of caller's line, one row each: how TINDREL_COMn names it, how
// it is opened, what TINDREL_TELNET=auto means on it, and its words in the
// README and the manual page (a test holds both to this table).
//
// Principles of operation:
// - TINDREL_COMn's value picks the first row whose form it has: a form
//   ending in ':' is a prefix with the row's argument after it ("fd:3"),
//   any other form is the whole value ("stdio"). The last row, a device
//   path, takes every value the others do not. Unset, COMn is the
//   descriptor the BBS lent it (a DOOR32.SYS handle, as fd:N) or else
//   /dev/ttyS(n-1).
// - A row's opener either gives the line's descriptors, saying whether the
//   door opened them itself (and closes them), or fails with its reason in
//   the system's words ("No such file or directory") or the door's
//   ("nothing listening").
// - The kernel's console (/sys/class/tty/console/active) is never a caller's
//   line, whatever the row: kernel_console_name() finds it.
#pragma once

#include <cstddef>
#include <cstdint>

// What TINDREL_TELNET=auto means on a kind of line.
enum class AutoTelnet : std::uint8_t {
  Off,        // a tty, a pty, a connection whose far end decoded telnet
  OnASocket,  // the caller's own connection, when it is a socket
};

struct OpenedLine {
  int in_fd = -1;
  int out_fd = -1;
  bool owns_fds = false;  // opened here, closed when the line closes
};

// Opens the line that argument names; false, with the reason in why, when
// it cannot.
using LineOpener = bool (*)(const char* argument, OpenedLine& line, char* why, std::size_t cap);

struct LineKind {
  const char* form;  // "stdio", "fd:", ...; "" for the device path, which is last
  LineOpener open;
  AutoTelnet under_auto;
  const char* doc_form;  // the value as the docs write it: "fd:N"
  const char* doc_what;  // what it is, in the docs' words, after the form
};

extern const LineKind kLineKinds[];
extern const std::size_t kLineKindCount;

// The row for a TINDREL_COMn value; never null.
const LineKind& line_kind_of(const char* value);
// What the row's opener takes of the value: what follows a prefix ("3" of
// "fd:3"), or the whole value.
const char* line_argument(const LineKind& kind, const char* value);

// TINDREL_COMn when it is set and not empty, else nullptr.
const char* line_named(int port);
// COM port 1-4's line as it is opened: TINDREL_COMn, the descriptor the BBS
// lent, or /dev/ttyS(n-1). False when the name does not fit in cap.
bool line_name(int port, char* out, std::size_t cap);

// The descriptor the BBS handed over becomes COMn's line, as fd:N would,
// unless TINDREL_COMn is set. False when it would be used and is not open.
bool host_lend_line(int port, std::int32_t handle);
// Standard input and output become COMn's line, as stdio would, unless
// TINDREL_COMn is set. False when they do not (COMn is named).
bool host_lend_stdio_line(int port);

// True when fd is (the same file as) a caller's line the BBS lent: stdio's,
// fd:N's or a drop file's handle, whether the line is open now or not.
bool host_is_callers_line(int fd);

// The device name of the kernel's console that fd is ("/dev/ttyS0"), or
// false when fd is none of the kernel's consoles.
bool kernel_console_name(int fd, char* device, std::size_t cap);
// The file that lists the kernel's consoles; tests point it elsewhere.
// nullptr puts the system's back.
void host_set_console_list(const char* path);

enum class TelnetSetting : std::uint8_t { Auto, On, Off, Server };
// TINDREL_TELNET: "on", "off", "server" in any case; anything else (unset
// too) is auto.
TelnetSetting telnet_setting();
