#include "platform/host/host_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/host/host_io.h"
#include "platform/host/host_signal.h"
#include "platform/host/host_tmux.h"
#include "platform/host/line_kinds.h"
#include "platform/pc/cp437.h"
#include "platform/pc/text_screen.h"
#include "platform/terminal/term_render.h"

namespace {

struct Console {
  TextScreen* screen = nullptr;
  int in_fd = -1;
  int out_fd = -1;
  bool named = false;        // TINDREL_CONSOLE's, not the terminal the door was started on
  bool output_lost = false;  // the terminal went away: nothing more is drawn
  bool input_ended = false;  // the terminal hung up: nothing more is read
  termios sysop_settings{};
  bool have_settings = false;
  TermSize size{0, 0};  // 0: not known, the screen's own size is assumed
  unsigned long drawn_generation = 0;
  unsigned drawn_bells = 0;
};

Console con;
ConsoleWriter writer = ::write;
volatile sig_atomic_t raw_mode = 0;
TermFrame frame;
TermOutput output;

bool same_file(int a, int b) {
  struct stat sa, sb;
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}

// Colours back to the terminal's own, its own cursor shape, the cursor shown.
constexpr char kResetBytes[] = "\x1b[0m\x1b[0 q\x1b[?25h";

// The sysop named a console the door cannot use: one line on standard
// error says so, and the door goes on without one.
void warn_console_unusable(const char* named, const char* why) {
  char line[512];
  std::snprintf(line, sizeof(line), "tindrel: TINDREL_CONSOLE=%s %s; running without a console",
                named, why);
  host_terminal_report(line);
}

void choose_console() {
  const char* named = std::getenv("TINDREL_CONSOLE");
  if (named != nullptr && *named != '\0') {
    if (std::strcmp(named, "none") == 0) return;
    const char* device = named;
    char pane[256];
    constexpr char kTmux[] = "tmux:";
    if (std::strncmp(named, kTmux, sizeof kTmux - 1) == 0) {
      char why[300];
      if (!tmux_open_window(named + sizeof kTmux - 1, pane, sizeof pane, why, sizeof why)) {
        char line[400];
        std::snprintf(line, sizeof line, "cannot be reached (%s)", why);
        warn_console_unusable(named, line);
        return;
      }
      device = pane;
    }
    int fd = ::open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      char why[160];
      std::snprintf(why, sizeof(why), "cannot be opened (%s)", std::strerror(errno));
      warn_console_unusable(named, why);
      return;
    }
    if (!::isatty(fd)) {
      ::close(fd);
      warn_console_unusable(named, "is not a terminal");
      return;
    }
    con.in_fd = con.out_fd = fd;
    con.named = true;
    return;
  }
  if (host_stdio_is_a_line() || !::isatty(STDIN_FILENO)) return;
  con.in_fd = STDIN_FILENO;
  con.out_fd = ::isatty(STDOUT_FILENO) ? STDOUT_FILENO : STDIN_FILENO;
}

void read_size() {
  winsize ws{};
  if (::ioctl(con.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    con.size = {ws.ws_row, ws.ws_col};
  else
    con.size = {0, 0};
}

// How long a terminal that takes nothing is waited for before the picture
// is given up; the door goes on and the next picture is painted whole.
constexpr int kStalledTerminalMs = 2000;

// Writes the bytes; false when not all of them reached the terminal. A short
// or refused write is continued, a full terminal waited for; only a write
// that fails outright (the terminal hung up or closed) stops the drawing.
bool send(const char* bytes, std::size_t len) {
  if (con.out_fd < 0 || con.output_lost) return false;
  while (len > 0) {
    ssize_t n = writer(con.out_fd, bytes, len);
    if (n > 0) {
      bytes += n;
      len -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      con.output_lost = true;
      return false;
    }
    // A refused write and a poll that says hang-up can both be passing (a
    // tty being reopened or its line discipline changed): the picture is
    // given up, and only a write that fails outright ends the drawing.
    pollfd out{con.out_fd, POLLOUT, 0};
    int r = ::poll(&out, 1, kStalledTerminalMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || (out.revents & POLLOUT) == 0) return false;
  }
  return true;
}

void enter_raw() {
  if (!con.have_settings) return;
  termios raw = con.sysop_settings;
  cfmakeraw(&raw);
  // Reads return what is there; the waits are done with ppoll.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(con.in_fd, TCSADRAIN, &raw) == 0) raw_mode = 1;
}

void leave_raw() {
  if (!raw_mode) return;
  ::tcsetattr(con.in_fd, TCSADRAIN, &con.sysop_settings);
  raw_mode = 0;
}

void at_exit_restore() {
  if (raw_mode) host_terminal_emergency_restore();
}

// A BBS that writes BBSDEV.DRP names it in BBSDEV_DRP before it starts the
// door, and line 2 `stdio` says the caller is on standard input and output.
// The console is chosen before any drop file is read, so this looks there:
// a regular file only, read once without waiting.
bool bbsdev_drp_says_stdio() {
  const char* path = std::getenv("BBSDEV_DRP");
  if (path == nullptr || *path == '\0') return false;
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[128];
  ssize_t n = -1;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n <= 0) return false;
  std::string_view text(head, static_cast<std::size_t>(n));
  std::size_t second = text.find('\n');
  if (second == std::string_view::npos) return false;
  std::string_view line = text.substr(second + 1);
  std::size_t end = line.find_first_of("\r\n");
  if (end == std::string_view::npos) return false;
  return line.substr(0, end).size() == 5 && ::strncasecmp(line.data(), "stdio", 5) == 0;
}

}  // namespace

bool host_stdio_is_a_line() {
  char name[] = "TINDREL_COM1";
  for (char n = '1'; n <= '4'; ++n) {
    name[sizeof(name) - 2] = n;
    const char* v = std::getenv(name);
    if (v != nullptr && std::strcmp(v, "stdio") == 0) return true;
  }
  return bbsdev_drp_says_stdio();
}

void host_terminal_let_go_unless_named() {
  const char* named = std::getenv("TINDREL_CONSOLE");
  if ((named != nullptr && *named != '\0') || con.in_fd < 0) return;
  leave_raw();
  con.in_fd = con.out_fd = -1;
}

void host_terminal_set_writer(ConsoleWriter w) { writer = w != nullptr ? w : ::write; }

void host_terminal_startup(TextScreen& screen) {
  con = Console{};
  con.screen = &screen;
  choose_console();
  if (con.in_fd < 0) return;
  if (::tcgetattr(con.in_fd, &con.sysop_settings) == 0) con.have_settings = true;
  host_set_emergency_restore(host_terminal_emergency_restore);
  std::atexit(at_exit_restore);
  read_size();
  frame.known = false;
  enter_raw();
}

void host_terminal_shutdown() {
  if (con.out_fd < 0) return;
  host_terminal_give_back();
}

int host_console_input_fd() { return con.input_ended ? -1 : con.in_fd; }

void host_console_input_ended() { con.input_ended = true; }

int host_console_output_fd() { return con.out_fd; }

void host_terminal_present() {
  if (con.out_fd < 0 || con.output_lost || con.screen == nullptr) return;
  if (host_take_resize()) {
    read_size();
    frame.known = false;
  }
  const TextScreen& s = *con.screen;
  if (frame.known && s.generation() == con.drawn_generation && s.bells() == con.drawn_bells) return;
  TermSize size = con.size.rows > 0 ? con.size : TermSize{s.rows(), TextScreen::kCols};
  output.clear();
  render_frame(s, size, frame, output);
  // What did not reach the terminal is not on it: the frame is forgotten
  // and the next picture painted whole.
  if (!send(output.bytes, output.len)) frame.known = false;
  con.drawn_generation = s.generation();
  con.drawn_bells = s.bells();
}

void host_terminal_give_back() {
  if (con.out_fd < 0) return;
  host_terminal_present();
  output.clear();
  render_hand_back(frame, output);
  send(output.bytes, output.len);
  leave_raw();
}

void host_terminal_take_again() {
  if (con.out_fd < 0) return;
  read_size();
  enter_raw();
  frame.known = false;
  host_terminal_present();
}

void host_terminal_report(std::string_view line) {
  bool on_console = con.out_fd >= 0 && !con.output_lost;
  // The bytes come from files and callers: each goes out as its code page
  // 437 glyph, as on the screen, so none can act on the terminal and the
  // report stays one line.
  char text[3 * 256] = {};  // a whole Text, every byte a three-byte glyph
  std::size_t len = 0;
  for (char c : line) {
    const Utf8Glyph& g = cp437_utf8(static_cast<std::uint8_t>(c));
    if (len + g.len > sizeof(text)) break;
    for (std::uint8_t i = 0; i < g.len; ++i) text[len++] = g.bytes[i];
  }
  if (on_console) {
    // The console may have its output processing off.
    host_write_all(con.out_fd, text, len);
    host_write_all(con.out_fd, "\r\n", 2);
  }
  // A console of its own (a tmux window) may be gone with the door, and
  // whoever started the door reads standard error: the words go there too,
  // unless it is the caller's line or the console itself.
  bool to_stderr = !on_console || (con.named && !same_file(STDERR_FILENO, con.out_fd) &&
                                   !host_is_callers_line(STDERR_FILENO));
  if (to_stderr) {
    host_write_all(STDERR_FILENO, text, len);
    host_write_all(STDERR_FILENO, "\n", 1);
  }
}

void host_terminal_serves_node(int node) { tmux_name_window(node); }

void host_terminal_page_alert() {
  // tmux marks a window whose pane rang in its status line.
  if (tmux_window_open() && con.out_fd >= 0 && !con.output_lost) send("\a", 1);
}

void host_terminal_emergency_restore() {
  if (!raw_mode) return;
  if (con.out_fd >= 0) {
    ssize_t ignored = ::write(con.out_fd, kResetBytes, sizeof(kResetBytes) - 1);
    (void)ignored;
  }
  ::tcsetattr(con.in_fd, TCSANOW, &con.sysop_settings);
  raw_mode = 0;
}
