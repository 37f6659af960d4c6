#include "platform/host/host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_io.h"
#include "platform/host/host_line.h"
#include "platform/host/host_signal.h"
#include "platform/host/host_syslog.h"
#include "platform/host/host_terminal.h"
#include "platform/host/line_kinds.h"
#include "platform/pc/cp437.h"
#include "platform/pc/dos_file.h"

extern char** environ;

namespace {

// A NUL-terminated copy of a counted text.
struct CString {
  char text[256];
  // Text beyond 255 bytes is cut, which keeps the last byte for the NUL.
  explicit CString(std::string_view s) {
    std::size_t n = s.size() < sizeof(text) - 1 ? s.size() : sizeof(text) - 1;
    if (n > 0) std::memcpy(text, s.data(), n);  // an empty view may hold no pointer at all
    text[n] = '\0';
  }
};

// A symbolic link counts as what it points to. A directory or device does not pass, so run_program
// treats such a name as not found.
bool is_file(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool has_separator(std::string_view s) {
  return s.find('/') != std::string_view::npos || s.find('\\') != std::string_view::npos ||
         s.find(':') != std::string_view::npos;
}

void put_null(posix_spawn_file_actions_t& actions, int fd) {
  posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                   fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
}

// The child's standard input, output and error, and nothing else of the
// door's: every descriptor above them is closed in the child.
void give_stdio(posix_spawn_file_actions_t& actions, ProgramStdio stdio) {
  int console_in = host_console_input_fd();
  int console_out = host_console_output_fd();
  if (stdio == ProgramStdio::Console && console_out >= 0) {
    if (console_in >= 0)
      posix_spawn_file_actions_adddup2(&actions, console_in, STDIN_FILENO);
    else
      put_null(actions, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, console_out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, console_out, STDERR_FILENO);
  } else {
    put_null(actions, STDIN_FILENO);
    put_null(actions, STDOUT_FILENO);
    // A Quiet program normally keeps descriptor 2 by having no action for it. If the door's own is
    // closed, /dev/null takes the number, so that no file the program opens later lands there.
    if (stdio == ProgramStdio::Console || ::fcntl(STDERR_FILENO, F_GETFD) < 0 ||
        host_is_callers_line(STDERR_FILENO))
      put_null(actions, STDERR_FILENO);
  }
  // File actions run in the order they were added. This one must be last, because the console
  // descriptors copied above may themselves be numbered above 2.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
}

// The child's environment: the door's own, less the variables given, and
// those as NAME=VALUE in UTF-8. Room for a whole Text as glyphs in each.
constexpr std::size_t kMaxVars = 8;
// 255 characters of up to three bytes take 765 and the NUL one, which leaves 64 for the name and
// its '='.
constexpr std::size_t kVarBytes = 64 + 3 * 255 + 1;
constexpr std::size_t kMaxInherited = 1024;
char var_texts[kMaxVars][kVarBytes];
char* child_env[kMaxInherited + kMaxVars + 1];

bool names_one_of(const char* entry, std::span<const ProgramVar> vars) {
  for (const ProgramVar& v : vars) {
    std::size_t n = v.name.size();
    // The '=' test tells a name from a longer one: for PATH, the entry PATHS=x matches four
    // characters but has 'S' next, so it stays.
    if (std::strncmp(entry, v.name.data(), n) == 0 && entry[n] == '=') return true;
  }
  return false;
}

void put_var(char* out, const ProgramVar& v) {
  std::size_t len = 0;
  for (char c : v.name)
    if (len < kVarBytes - 5) out[len++] = c;
  out[len++] = '=';
  for (char c : v.value) {
    if (v.utf8) {
      if (len + 1 >= kVarBytes) break;
      out[len++] = c;
      continue;
    }
    const Utf8Glyph& g = cp437_utf8(static_cast<std::uint8_t>(c));
    if (len + g.len >= kVarBytes) break;
    for (std::uint8_t i = 0; i < g.len; ++i) out[len++] = g.bytes[i];
  }
  out[len] = '\0';
}

char** environment_with(std::span<const ProgramVar> vars) {
  if (vars.empty()) return environ;
  std::size_t n = 0;
  for (char** e = environ; *e != nullptr && n < kMaxInherited; ++e)
    if (!names_one_of(*e, vars)) child_env[n++] = *e;
  for (std::size_t i = 0; i < vars.size() && i < kMaxVars; ++i) {
    put_var(var_texts[i], vars[i]);
    child_env[n++] = var_texts[i];
  }
  child_env[n] = nullptr;
  return child_env;
}

// Without a descriptor for the child's end (a kernel before pidfd_open), the
// wait looks for it this often.
constexpr std::int64_t kChildLookNs = 50'000'000;

// True once the child has ended (or cannot be waited for), with its exit
// code, -1 when it has none.
bool child_ended(pid_t pid, bool block, int& code) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  code = -1;
  if (r == pid && WIFEXITED(status)) code = WEXITSTATUS(status);
  if (r == pid && WIFSIGNALED(status)) code = 128 + WTERMSIG(status);
  return true;
}

// Waits for the child while the caller's lines are watched as in every
// wait of the door. A program behind the page is not waited out for a
// caller who has gone: it is left to finish on its own (its sound, its
// notice to the sysop), and the door's next look at the carrier ends the
// call. The sysop's own program is always waited for. An ending signal is
// noted and acted on once the wait is over.
int await_child(pid_t pid, ProgramStdio stdio) {
  int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  std::uint32_t lost = host_lines_lost();
  int code = -1;
  for (;;) {
    unsigned woke = host_wait_input(ended, true, ended >= 0 ? -1 : kChildLookNs);
    if ((ended < 0 || (woke & kWaitConsole)) && child_ended(pid, ended >= 0, code)) break;
    if (stdio == ProgramStdio::Quiet && host_lines_lost() != lost) break;
  }
  if (ended >= 0) ::close(ended);
  return code;
}

}  // namespace

int HostProcess::run_program(std::string_view path, std::string_view param, ProgramStdio stdio,
                             std::span<const ProgramVar> vars) {
  HostPath host;
  bool found = resolve_dos_name(path, host) && is_file(host.text);
  CString name(path);
  bool search_path = !found && !has_separator(path);
  if (!found && !search_path) return -1;
  const char* program = found ? host.text : name.text;
  CString parameter(param);
  char* argv[3] = {const_cast<char*>(program), param.empty() ? nullptr : parameter.text, nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  give_stdio(actions, stdio);
  host_child_signals_default(attr);

  host_flush_lines();
  host_terminal_give_back();
  host_signals_for_child(true);
  pid_t pid = -1;
  char** env = environment_with(vars);
  int err = search_path ? posix_spawnp(&pid, program, &actions, &attr, argv, env)
                        : posix_spawn(&pid, program, &actions, &attr, argv, env);
  int code = err == 0 ? await_child(pid, stdio) : -1;
  host_signals_for_child(false);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  host_terminal_take_again();
  return code;
}

// A variable that is set but empty is still found; value is left alone only when the name is not
// set.
bool HostProcess::get_env(std::string_view name, Text& value) {
  CString n(name);
  const char* v = std::getenv(n.text);
  if (v == nullptr) return false;
  value = v;
  return true;
}

void HostProcess::console_serves_node(int node) { host_terminal_serves_node(node); }

void HostProcess::console_page_alert() { host_terminal_page_alert(); }

void HostProcess::journal(JournalPriority priority, std::span<const JournalPart> parts) {
  host_syslog(static_cast<int>(priority), parts);
}

bool HostProcess::lend_line(int port, std::int32_t handle) { return host_lend_line(port, handle); }

// Standard input is the caller's now, never the sysop's console.
void HostProcess::lend_stdio_line(int port) {
  if (host_lend_stdio_line(port)) host_terminal_let_go_unless_named();
}

void HostProcess::let_go_of_console() { host_terminal_let_go_unless_named(); }

bool HostProcess::line_speaks_telnet(int port) { return host_line_speaks_telnet(port); }

bool HostProcess::line_refusal(int port, Text& why) {
  char text[300];
  if (!host_line_refusal(port, text, sizeof text)) return false;
  why = text;
  return true;
}

bool HostProcess::line_failure(int port, Text& why) {
  char text[128];
  if (!host_line_failure(port, text, sizeof text)) return false;
  why = text;
  return true;
}

// argc_ counts the program's own name too: with argc_ 3 there are two arguments, numbered 1 and 2
// for arg(), and any other index gives an empty Text.
int HostProcess::arg_count() { return argc_ > 0 ? argc_ - 1 : 0; }

Text HostProcess::arg(int index) {
  if (index < 1 || index >= argc_) return Text();
  return Text(argv_[index]);
}
