/*
 * Turns the text that names a COM port's line into open descriptors. line_name builds that text
 * from the port's TINDREL_COM variable, else from what was lent, else from a default serial
 * device. line_kind_of then picks the table entry whose form fits, line_argument cuts off its
 * prefix, and the entry's opener fills an OpenedLine or writes the reason it could not. Lending
 * goes into the table in lent_descriptors and has no effect on a port whose variable is set.
 */
#include "platform/host/line_kinds.h"

#include <fcntl.h>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/lent_descriptors.h"

namespace {

// The text goes through "%s", so a percent sign in a system message is not read as a format, and a
// long one is cut to fit cap.
void say(char* why, std::size_t cap, const char* text) { std::snprintf(why, cap, "%s", text); }

bool open_stdio(const char*, OpenedLine& line, char*, std::size_t) {
  line = {0, 1, false};
  return true;
}

bool open_inherited(const char* number, OpenedLine& line, char* why, std::size_t cap) {
  char* end = nullptr;
  long n = std::strtol(number, &end, 10);
  // Refuses an empty argument, where strtol moves nowhere, and one with trailing characters such
  // as "7x".
  if (end == number || *end != '\0') {
    say(why, cap, "no descriptor number");
    return false;
  }
  // Checked as a long, before the cast to int: with a 64-bit long, 4294967296 would narrow to 0
  // and pass for standard input.
  if (!descriptor_lendable(n)) {
    say(why, cap, "no descriptor the door was started with");
    return false;
  }
  line = {static_cast<int>(n), static_cast<int>(n), false};
  return true;
}

// HOST:PORT, or [V6-ADDRESS]:PORT.
bool connect_tcp(const char* host_port, OpenedLine& line, char* why, std::size_t cap) {
  char host[256];
  std::size_t n = std::strlen(host_port);
  if (n >= sizeof host) {
    say(why, cap, "host name too long");
    return false;
  }
  std::memcpy(host, host_port, n + 1);
  // The last colon, since an IPv6 address has its own: "[::1]:23" splits into "[::1]" and "23",
  // and the brackets come off below.
  char* colon = std::strrchr(host, ':');
  if (colon == nullptr) {
    say(why, cap, "no port");
    return false;
  }
  *colon = '\0';
  const char* port = colon + 1;
  char* h = host;
  if (h[0] == '[') {
    ++h;
    char* close = std::strchr(h, ']');
    if (close != nullptr) *close = '\0';
  }
  // The family stays zero (AF_UNSPEC), so both IPv4 and IPv6 addresses are looked up.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int looked = ::getaddrinfo(h, port, &hints, &found);
  if (looked != 0) {
    say(why, cap, ::gai_strerror(looked));
    return false;
  }
  int fd = -1;
  int failure = 0;
  // Tries the addresses in order until one connects. errno is saved before close can change it,
  // and fd goes back to -1 so that a failed last address is not taken for a connection. The reason
  // reported is the last address's.
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    failure = errno;
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    say(why, cap, failure == ECONNREFUSED ? "nothing listening" : std::strerror(failure));
    return false;
  }
  line = {fd, fd, true};
  return true;
}

// O_NOCTTY keeps the device from becoming the door's controlling terminal. The descriptor is
// handed on still non-blocking.
bool open_device(const char* path, OpenedLine& line, char* why, std::size_t cap) {
  // O_NONBLOCK: a modem line without carrier must not hold up the open.
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    say(why, cap, std::strerror(errno));
    return false;
  }
  line = {fd, fd, true};
  return true;
}

const char* console_list = nullptr;  // nullptr: the kernel's own
constexpr const char kKernelConsoleList[] = "/sys/class/tty/console/active";

// The words of the kernel's console list ("tty0 ttyS0") hold name.
bool listed_as_console(const char* name) {
  if (std::strcmp(name, "console") == 0) return true;
  int fd =
      ::open(console_list != nullptr ? console_list : kKernelConsoleList, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char list[512];
  ssize_t n = ::read(fd, list, sizeof list - 1);
  ::close(fd);
  if (n <= 0) return false;
  list[n] = '\0';
  std::size_t len = std::strlen(name);
  for (char* word = list; *word != '\0';) {
    while (*word == ' ' || *word == '\n' || *word == '\t') ++word;
    char* end = word;
    while (*end != '\0' && *end != ' ' && *end != '\n' && *end != '\t') ++end;
    // Whole words only: the length test keeps "ttyS1" from matching "ttyS10". After a trailing
    // newline the word is empty and the loop ends.
    if (end > word && static_cast<std::size_t>(end - word) == len &&
        std::strncmp(word, name, len) == 0)
      return true;
    word = end;
  }
  return false;
}

// "fd:" is a prefix that an argument follows; "stdio" is the whole value.
bool takes_argument(const char* form) {
  std::size_t n = std::strlen(form);
  return n > 0 && form[n - 1] == ':';
}

bool has_form(const char* value, const char* form) {
  if (*form == '\0') return true;
  if (takes_argument(form)) return std::strncmp(value, form, std::strlen(form)) == 0;
  return std::strcmp(value, form) == 0;
}

}  // namespace

// Order matters: the first form that fits wins, and the empty form fits everything, so it must
// stay last. "stdio" has to match whole; "stdio2" would be opened as a device path.
const LineKind kLineKinds[] = {
    {.form = "stdio",
     .open = open_stdio,
     .under_auto = AutoTelnet::OnASocket,
     .doc_form = "stdio",
     .doc_what = "the caller on standard input and output"},
    {.form = "fd:",
     .open = open_inherited,
     .under_auto = AutoTelnet::OnASocket,
     .doc_form = "fd:N",
     .doc_what = "an inherited socket or tty"},
    {.form = "tcp:",
     .open = connect_tcp,
     .under_auto = AutoTelnet::Off,
     .doc_form = "tcp:HOST:PORT",
     .doc_what = "the door connects to the BBS, which has decoded the caller's telnet"},
    {.form = "",
     .open = open_device,
     .under_auto = AutoTelnet::Off,
     .doc_form = "a device path",
     .doc_what = "a serial tty, whose carrier is DCD, or a pty"},
};
const std::size_t kLineKindCount = sizeof kLineKinds / sizeof kLineKinds[0];

const LineKind& line_kind_of(const char* value) {
  for (const LineKind& kind : kLineKinds)
    if (has_form(value, kind.form)) return kind;
  return kLineKinds[kLineKindCount - 1];
}

// The result points into value and lives no longer than it: "fd:5" gives "5", while "stdio" or a
// path comes back whole.
const char* line_argument(const LineKind& kind, const char* value) {
  return takes_argument(kind.form) ? value + std::strlen(kind.form) : value;
}

// Overwrites the final x with one digit, so port must be 1 to 9. A variable set to nothing counts
// as unset.
const char* line_named(int port) {
  char var[] = "TINDREL_COMx";
  var[sizeof(var) - 2] = static_cast<char>('0' + port);
  const char* v = std::getenv(var);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

bool line_name(int port, char* out, std::size_t cap) {
  const char* v = line_named(port);
  int n;
  if (v == nullptr && lent_descriptor(port) == kLentStandardStreams)
    n = std::snprintf(out, cap, "stdio");
  else if (v == nullptr && lent_descriptor(port) >= 0)
    n = std::snprintf(out, cap, "fd:%d", lent_descriptor(port));
  else if (v != nullptr)
    n = std::snprintf(out, cap, "%s", v);
  else
    n = std::snprintf(out, cap, "/dev/ttyS%d", port - 1);
  // snprintf returns the length it needed, so a name cut short is reported as false rather than
  // used.
  return n >= 0 && static_cast<std::size_t>(n) < cap;
}

// When the variable names the line, the answer is true although the handle is neither checked nor
// lent.
bool host_lend_line(int port, std::int32_t handle) {
  if (port < 1 || port > 4) return false;
  if (line_named(port) != nullptr) return true;
  if (!descriptor_lendable(handle)) return false;
  lend_descriptor(port, static_cast<int>(handle));
  return true;
}

// Unlike host_lend_line, answers false when the variable already names the port's line, so true
// means the streams were really lent.
bool host_lend_stdio_line(int port) {
  if (port < 1 || port > 4 || line_named(port) != nullptr) return false;
  lend_descriptor(port, kLentStandardStreams);
  return true;
}

// Compares device and inode rather than numbers, so a duplicate of the caller's descriptor is
// recognised too.
bool host_is_callers_line(int fd) {
  struct stat it;
  if (::fstat(fd, &it) != 0) return false;
  auto same = [&it](int lent) {
    struct stat st;
    return lent >= 0 && ::fstat(lent, &st) == 0 && st.st_dev == it.st_dev && st.st_ino == it.st_ino;
  };
  for (int port = 1; port <= 4; ++port) {
    char name[300];
    if (!line_name(port, name, sizeof name)) continue;
    const LineKind& kind = line_kind_of(name);
    // Only the kinds the BBS lends; their openers open nothing, they look.
    if (kind.open != open_stdio && kind.open != open_inherited) continue;
    OpenedLine line;
    char why[80];
    if (kind.open(line_argument(kind, name), line, why, sizeof why) &&
        (same(line.in_fd) || same(line.out_fd)))
      return true;
  }
  return false;
}

// device is filled with the terminal's path even when the answer is false because the list lacks
// it. The list holds bare names, so "/dev/ttyS0" is looked up as "ttyS0".
bool kernel_console_name(int fd, char* device, std::size_t cap) {
  if (::ttyname_r(fd, device, cap) != 0) return false;
  const char* name = std::strncmp(device, "/dev/", 5) == 0 ? device + 5 : device;
  return listed_as_console(name);
}

// Only the pointer is kept: path must outlive its use, and nullptr brings the kernel's list back.
void host_set_console_list(const char* path) { console_list = path; }

// Case does not matter; unset, empty or unknown values all give Auto.
TelnetSetting telnet_setting() {
  const char* v = std::getenv("TINDREL_TELNET");
  if (v != nullptr && ::strcasecmp(v, "on") == 0) return TelnetSetting::On;
  if (v != nullptr && ::strcasecmp(v, "off") == 0) return TelnetSetting::Off;
  if (v != nullptr && ::strcasecmp(v, "server") == 0) return TelnetSetting::Server;
  return TelnetSetting::Auto;
}
