#include "platform/host/host_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_clock.h"
#include "platform/host/host_file_open.h"
#include "platform/host/host_line.h"
#include "platform/host/host_process.h"
#include "platform/host/host_run_output.h"
#include "platform/host/host_terminal.h"
#include "platform/host/line_fossil.h"
#include "platform/pc/bios.h"
#include "platform/pc/dos_file.h"
#include "platform/pc/text_screen.h"

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr int kTmuxAnswerMs = 5000;

// Somebody who answers every key wait at once.
class AnsweringKeyboard : public Keyboard {
 public:
  bool key_pressed() override { return true; }
  std::uint8_t read_key() override { return kEnter; }
  bool key_waiting() override { return true; }
};

// The door's clock, whose pauses (an error report's two seconds, the
// information screen's moment) the check does not sit through.
class UnpausedClock : public HostClock {
 public:
  void pause_ms(unsigned) override {}
  // Reports the whole wait as used, so a caller that counts its time down by the result gets to
  // the end at once.
  unsigned pause_for_line_ms(unsigned ms) override { return ms; }
};

TextScreen screen;

void put(char* out, std::size_t cap, const char* text) { std::snprintf(out, cap, "%s", text); }

// The regular-file test matters because directories usually carry execute bits too and would pass
// access alone.
bool is_runnable(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, X_OK) == 0;
}

// A bare name is looked for on PATH, as posix_spawnp would.
bool on_path(std::string_view name, char* found, std::size_t cap) {
  // With PATH "/bin:/usr/bin" and the name tmux, len is 4 and "/bin/tmux" is tried; path then
  // stands on the colon, which is stepped over. A candidate too long for found is skipped, since
  // its cut-off form could name another file. After false, found may still hold the last
  // candidate.
  const char* path = std::getenv("PATH");
  if (path == nullptr || *path == '\0') path = "/usr/local/bin:/usr/bin:/bin";
  while (*path != '\0') {
    const char* end = std::strchr(path, ':');
    std::size_t len = end != nullptr ? static_cast<std::size_t>(end - path) : std::strlen(path);
    int n = std::snprintf(found, cap, "%.*s/%.*s", static_cast<int>(len), path,
                          static_cast<int>(name.size()), name.data());
    if (n > 0 && static_cast<std::size_t>(n) < cap && is_runnable(found)) return true;
    path += len;
    if (*path == ':') ++path;
  }
  return false;
}

bool session_exists(const char* session) {
  char found[1024];
  if (!on_path("tmux", found, sizeof found)) return false;
  char target[300];
  // The "=" makes tmux match the whole name; without it, "bbs" would also be found by a session
  // called "bbs2".
  std::snprintf(target, sizeof target, "=%s", session);
  const char* argv[] = {"tmux", "has-session", "-t", target, nullptr};
  char answer[256];
  return host_run_for_output(found, argv, answer, sizeof answer, kTmuxAnswerMs).succeeded();
}

ConsoleFound try_tmux(const char* named, const char* session, char* what, std::size_t what_cap,
                      char* why, std::size_t why_cap) {
  char found[1024];
  if (!on_path("tmux", found, sizeof found)) {
    std::snprintf(why, why_cap, "TINDREL_CONSOLE=%s: tmux is not on PATH", named);
    return ConsoleFound::Unusable;
  }
  // A session that does not answer is no error here: only the wording changes, and the verdict
  // stays Tmux.
  std::snprintf(what, what_cap, "a window of its own in tmux session \"%s\" (%s)", session,
                session_exists(session) ? "there now" : "made at the first page");
  return ConsoleFound::Tmux;
}

ConsoleFound try_device(const char* named, char* what, std::size_t what_cap, char* why,
                        std::size_t why_cap) {
  // O_NOCTTY keeps the terminal from becoming this process's controlling one, and O_NONBLOCK keeps
  // the open from waiting for a carrier on a serial device.
  int fd = ::open(named, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    std::snprintf(why, why_cap, "TINDREL_CONSOLE=%s cannot be opened (%s)", named,
                  std::strerror(errno));
    return ConsoleFound::Unusable;
  }
  bool tty = ::isatty(fd) != 0;
  ::close(fd);
  if (!tty) {
    std::snprintf(why, why_cap, "TINDREL_CONSOLE=%s is not a terminal", named);
    return ConsoleFound::Unusable;
  }
  std::snprintf(what, what_cap, "the terminal %s", named);
  return ConsoleFound::Terminal;
}

}  // namespace

void host_check_pc_startup(int argc, char** argv) {
  // Before anything is opened: only these can be a lent caller's line.
  host_note_inherited_descriptors();
  static Bios bios(screen, adapter_from_name(std::getenv("TINDREL_VIDEO")));
  static AnsweringKeyboard keyboard;
  static UnpausedClock clock;
  static HostProcess process(argc, argv);
  static LineFossil fossil;
  // The machine holds only pointers, so its parts are static and outlive this call.
  static Pc machine{&screen, &bios, &keyboard, &clock, &process, &fossil};
  install_pc(&machine);
  install_file_host(&host_file_open());
}

bool host_enter_directory(const char* dir, char* why, std::size_t cap) {
  if (::chdir(dir) == 0) return true;
  put(why, cap, std::strerror(errno));
  return false;
}

void host_current_directory(char* out, std::size_t cap) {
  if (::getcwd(out, cap) == nullptr) put(out, cap, ".");
}

LineTried host_try_line(int port, char* name, std::size_t name_cap, char* why,
                        std::size_t why_cap) {
  if (!line_name(port, name, name_cap)) {
    put(why, why_cap, "path too long");
    return LineTried::Missing;
  }
  const LineKind& kind = line_kind_of(name);
  OpenedLine opened;
  if (!kind.open(line_argument(kind, name), opened, why, why_cap)) return LineTried::Missing;
  char device[256];
  // Asked while the descriptor is still open, as the name is got through it.
  bool console = kernel_console_name(opened.in_fd, device, sizeof device);
  if (opened.owns_fds) {
    ::close(opened.in_fd);
    // One descriptor may serve both directions; closing it twice would fail or hit a number since
    // reused.
    if (opened.out_fd != opened.in_fd) ::close(opened.out_fd);
  }
  if (!console) return LineTried::Opens;
  std::snprintf(why, why_cap, "%s is the kernel's console", device);
  return LineTried::Refused;
}

ConsoleFound host_try_console(char* what, std::size_t what_cap, char* why, std::size_t why_cap) {
  what[0] = why[0] = '\0';
  const char* named = std::getenv("TINDREL_CONSOLE");
  if (named != nullptr && *named != '\0') {
    if (std::strcmp(named, "none") == 0) {
      put(what, what_cap, "none (TINDREL_CONSOLE=none)");
      return ConsoleFound::Headless;
    }
    constexpr char kTmux[] = "tmux:";
    // The length leaves out the terminating zero, so 5 characters are compared and "tmux:bbs"
    // gives the session "bbs".
    if (std::strncmp(named, kTmux, sizeof kTmux - 1) == 0)
      return try_tmux(named, named + sizeof kTmux - 1, what, what_cap, why, why_cap);
    return try_device(named, what, what_cap, why, why_cap);
  }
  // Comes before the terminal test, because a caller's line on standard input can itself be a tty.
  if (host_stdio_is_a_line()) {
    put(what, what_cap, "none: standard input and output are the caller's line");
    return ConsoleFound::Headless;
  }
  if (::isatty(STDIN_FILENO) == 0) {
    put(what, what_cap, "none: standard input is no terminal (TINDREL_CONSOLE unset)");
    return ConsoleFound::Headless;
  }
  put(what, what_cap, "the terminal on standard input (TINDREL_CONSOLE unset)");
  return ConsoleFound::Terminal;
}

bool host_find_program(std::string_view name, char* found, std::size_t cap) {
  HostPath host;
  if (resolve_dos_name(name, host) && is_runnable(host.text)) {
    put(found, cap, host.text);
    return true;
  }
  // A name with a separator says where the program is, so PATH is not searched for it; an empty
  // name finds nothing.
  if (name.empty() || name.find('/') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos)
    return false;
  return on_path(name, found, cap);
}

