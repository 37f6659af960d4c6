#include "platform/host/host_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_io.h"
#include "platform/host/host_signal.h"

namespace {

// Descriptors lent to COM1..COM4 by the drop file; -1 for none.
int lent_fds[4] = {-1, -1, -1, -1};
// The descriptors open when the process started, one bit each, once noted.
constexpr int kMaxLentFd = 65535;
std::uint8_t inherited[(kMaxLentFd + 1) / 8];
bool inherited_noted = false;

bool inherited_bit(long fd) { return (inherited[fd >> 3] >> (fd & 7)) & 1; }

// Per port: its line speaks telnet (while open), and why it was refused.
bool telnet_ports[4] = {};
char refusals[4][300] = {};

const char* console_list = nullptr;  // nullptr: the kernel's own
constexpr const char kKernelConsoleList[] = "/sys/class/tty/console/active";

// The settings of every lent tty the door holds raw, for the signal paths:
// a slot is filled before it is marked used, and the handler only reads.
struct RestoreSlot {
  volatile sig_atomic_t used;
  int fd;
  termios settings;
};
constexpr int kRestoreSlots = 8;  // the FOSSIL driver's four lines and the UARTs' four
RestoreSlot restore_slots[kRestoreSlots];

void restore_lent_ttys() {
  for (RestoreSlot& s : restore_slots)
    if (s.used) ::tcsetattr(s.fd, TCSANOW, &s.settings);
}

const char* named_line(int port) {
  char var[] = "TINDREL_COMx";
  var[sizeof(var) - 2] = static_cast<char>('0' + port);
  const char* v = std::getenv(var);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

// Open, and one the process came with: never one of the door's own.
bool descriptor_open(long fd) {
  return fd >= 0 && fd <= kMaxLentFd && ::fcntl(static_cast<int>(fd), F_GETFD) != -1 &&
         (!inherited_noted || inherited_bit(fd));
}

// The line's name: TINDREL_COMn, a descriptor the BBS lent, or the PC's
// serial port n under Linux.
void line_name(int port, char* out, std::size_t cap) {
  const char* v = named_line(port);
  if (v == nullptr && lent_fds[port - 1] >= 0) {
    std::snprintf(out, cap, "fd:%d", lent_fds[port - 1]);
  } else if (v != nullptr) {
    std::size_t n = std::strlen(v);
    if (n >= cap) n = cap - 1;  // a longer name opens nothing
    std::memcpy(out, v, n);
    out[n] = '\0';
  } else {
    std::snprintf(out, cap, "/dev/ttyS%d", port - 1);
  }
}

bool parse_fd(const char* text, int& fd) {
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || !descriptor_open(n)) return false;
  fd = static_cast<int>(n);
  return true;
}

int connect_tcp(const char* host_port) {
  char host[256];
  std::size_t n = std::strlen(host_port);
  if (n >= sizeof host) return -1;
  std::memcpy(host, host_port, n + 1);
  char* colon = std::strrchr(host, ':');
  if (colon == nullptr) return -1;
  *colon = '\0';
  const char* port = colon + 1;
  char* h = host;
  if (h[0] == '[') {  // [::1]:2323
    ++h;
    char* close = std::strchr(h, ']');
    if (close != nullptr) *close = '\0';
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(h, port, &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(found);
  return fd;
}

enum class TelnetSetting { Auto, On, Off, Server };

// TINDREL_TELNET: "on", "off", "server" in any case; anything else (unset
// too) is auto.
TelnetSetting telnet_setting() {
  const char* v = std::getenv("TINDREL_TELNET");
  if (v != nullptr && ::strcasecmp(v, "on") == 0) return TelnetSetting::On;
  if (v != nullptr && ::strcasecmp(v, "off") == 0) return TelnetSetting::Off;
  if (v != nullptr && ::strcasecmp(v, "server") == 0) return TelnetSetting::Server;
  return TelnetSetting::Auto;
}

bool is_socket(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

speed_t speed_code(unsigned long baud) {
  static const struct {
    unsigned long baud;
    speed_t code;
  } kSpeeds[] = {{300, B300},     {1200, B1200},   {2400, B2400},   {4800, B4800},    {9600, B9600},
                 {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
  for (const auto& s : kSpeeds)
    if (s.baud == baud) return s.code;
  return 0;
}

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
    if (end > word && static_cast<std::size_t>(end - word) == len &&
        std::strncmp(word, name, len) == 0)
      return true;
    word = end;
  }
  return false;
}

}  // namespace

void host_note_inherited_descriptors() {
  std::memset(inherited, 0, sizeof inherited);
  rlimit limit{};
  long top = kMaxLentFd + 1;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < static_cast<rlim_t>(top))
    top = static_cast<long>(limit.rlim_cur);
  // poll answers POLLNVAL for a number nothing holds: a block of numbers a call.
  pollfd block[256];
  for (long first = 0; first < top; first += 256) {
    int n = static_cast<int>(top - first < 256 ? top - first : 256);
    for (int i = 0; i < n; ++i) block[i] = {static_cast<int>(first + i), 0, 0};
    if (::poll(block, static_cast<nfds_t>(n), 0) < 0) continue;
    for (int i = 0; i < n; ++i)
      if (!(block[i].revents & POLLNVAL))
        inherited[(first + i) >> 3] |= static_cast<std::uint8_t>(1u << ((first + i) & 7));
  }
  inherited_noted = true;
}

void host_forget_inherited_descriptors() { inherited_noted = false; }

bool host_is_callers_line(int fd) {
  struct stat it;
  if (::fstat(fd, &it) != 0) return false;
  auto same = [&it](int lent) {
    struct stat st;
    return lent >= 0 && ::fstat(lent, &st) == 0 && st.st_dev == it.st_dev && st.st_ino == it.st_ino;
  };
  for (int port = 1; port <= 4; ++port) {
    char name[300];
    line_name(port, name, sizeof name);
    if (std::strcmp(name, "stdio") == 0 && (same(STDIN_FILENO) || same(STDOUT_FILENO))) return true;
    char* end = nullptr;
    long lent = std::strncmp(name, "fd:", 3) == 0 ? std::strtol(name + 3, &end, 10) : -1;
    if (end != nullptr && *end == '\0' && lent <= kMaxLentFd && same(static_cast<int>(lent)))
      return true;
  }
  return false;
}

bool host_line_speaks_telnet(int port) { return port >= 1 && port <= 4 && telnet_ports[port - 1]; }

bool host_line_refusal(int port, char* why, std::size_t cap) {
  if (port < 1 || port > 4 || refusals[port - 1][0] == '\0' || cap == 0) return false;
  std::snprintf(why, cap, "%s", refusals[port - 1]);
  return true;
}

void host_set_console_list(const char* path) { console_list = path; }

bool host_lend_line(int port, std::int32_t handle) {
  if (port < 1 || port > 4) return false;
  if (named_line(port) != nullptr) return true;
  if (!descriptor_open(handle)) return false;
  lent_fds[port - 1] = static_cast<int>(handle);
  return true;
}

bool HostLine::open(int port) {
  if (is_open()) return true;
  if (port < 1 || port > 4) return false;
  char name[300];
  line_name(port, name, sizeof name);
  port_ = port;
  refusals[port - 1][0] = '\0';
  peer_gone_ = false;
  head_ = count_ = 0;
  out_len_ = 0;
  has_dcd_ = false;
  dcd_seen_ = true;
  dcd_looked_ns_ = 0;

  // Under auto, only the caller's own connection handed to the door speaks
  // telnet.
  bool callers_socket = false;
  if (std::strcmp(name, "stdio") == 0) {
    in_fd_ = 0;
    out_fd_ = 1;
    owns_fds_ = false;
    callers_socket = is_socket(in_fd_);
  } else if (std::strncmp(name, "fd:", 3) == 0) {
    int fd;
    if (!parse_fd(name + 3, fd)) return false;
    in_fd_ = out_fd_ = fd;
    owns_fds_ = false;
    callers_socket = is_socket(fd);
  } else if (std::strncmp(name, "tcp:", 4) == 0) {
    int fd = connect_tcp(name + 4);
    if (fd < 0) return false;
    in_fd_ = out_fd_ = fd;
    owns_fds_ = true;
  } else {
    // O_NONBLOCK: a modem line without carrier must not hold up the open.
    int fd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    in_fd_ = out_fd_ = fd;
    owns_fds_ = true;
  }

  in_socket_ = is_socket(in_fd_);
  out_socket_ = out_fd_ == in_fd_ ? in_socket_ : is_socket(out_fd_);
  termios t;
  is_tty_ = ::tcgetattr(in_fd_, &t) == 0;
  if (is_tty_ && refuse_console(port)) return false;

  TelnetSetting telnet = telnet_setting();
  telnet_ = telnet == TelnetSetting::On || telnet == TelnetSetting::Server ||
            (telnet == TelnetSetting::Auto && callers_socket);
  // A lent connection opened again (after a drop to the shell) is the same
  // telnet session: what was agreed and offered still holds.
  if (owns_fds_ || filter_fd_ != in_fd_) telnet_filter_ = TelnetFilter{};
  filter_fd_ = owns_fds_ ? -1 : in_fd_;
  telnet_ports[port - 1] = telnet_;
  if (telnet_ && telnet == TelnetSetting::Server) {
    std::uint8_t offers[TelnetFilter::kOfferSize];
    queue(offers, telnet_filter_.offer(offers));
  }

  if (is_tty_) {
    saved_termios_ = t;
    if (!owns_fds_) remember_settings();
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);  // closing must not hang up the caller
    t.c_cflag |= CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(in_fd_, TCSANOW, &t);
    int bits = 0;
    // A pty has no modem lines; a serial port answers with its DCD.
    has_dcd_ = ::ioctl(in_fd_, TIOCMGET, &bits) == 0;
  }
  watch(true);
  host_watch_output(this, on_flush);
  return true;
}

// The kernel's console is the machine's, never a caller's: a tty that the
// console list names is refused, and given back untouched.
bool HostLine::refuse_console(int port) {
  char device[256];
  if (::ttyname_r(in_fd_, device, sizeof device) != 0) return false;
  const char* name = std::strncmp(device, "/dev/", 5) == 0 ? device + 5 : device;
  if (!listed_as_console(name)) return false;
  std::snprintf(refusals[port - 1], sizeof refusals[0], "COM%d's line %s is the kernel's console",
                port, device);
  if (owns_fds_) {
    ::close(in_fd_);
    if (out_fd_ != in_fd_) ::close(out_fd_);
  }
  in_fd_ = out_fd_ = -1;
  is_tty_ = false;
  return true;
}

void HostLine::remember_settings() {
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    host_set_line_restore(restore_lent_ttys);
  }
  for (int i = 0; i < kRestoreSlots; ++i) {
    RestoreSlot& s = restore_slots[i];
    if (s.used) continue;
    s.fd = in_fd_;
    s.settings = saved_termios_;
    std::atomic_signal_fence(std::memory_order_release);  // filled before it is used
    s.used = 1;
    restore_slot_ = i;
    return;
  }
}

void HostLine::forget_settings() {
  if (restore_slot_ >= 0) restore_slots[restore_slot_].used = 0;
  restore_slot_ = -1;
}

void HostLine::watch(bool on) {
  if (on == watched_) return;
  if (on)
    host_watch_input(in_fd_, on_ready, this, has_dcd_ ? on_carrier_check : nullptr);
  else
    host_unwatch_input(in_fd_);
  watched_ = on;
}

void HostLine::close() {
  if (!is_open()) return;
  queue_owed_nul();
  flush();
  if (telnet_ && !peer_gone_) finish_caller_enter();
  host_unwatch_output(this);
  watch(false);
  // A tty that was lent to the door goes back as it came.
  if (is_tty_ && !owns_fds_) ::tcsetattr(in_fd_, TCSADRAIN, &saved_termios_);
  forget_settings();
  if (owns_fds_) {
    ::close(in_fd_);
    if (out_fd_ != in_fd_) ::close(out_fd_);
  }
  in_fd_ = out_fd_ = -1;
  telnet_ports[port_ - 1] = false;
}

// A telnet caller's Enter is CR LF or CR NUL. When the door ends right after
// the CR, the rest is on its way: take it (up to 100 ms), so that the BBS
// does not read it as a key of its own. Only that one byte is taken, and only
// from a socket, whose next byte can be looked at without taking it.
void HostLine::finish_caller_enter() {
  if (!telnet_filter_.awaits_cr_end()) return;
  pollfd p{in_fd_, POLLIN, 0};
  if (::poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) return;
  std::uint8_t b;
  if (::recv(in_fd_, &b, 1, MSG_PEEK | MSG_DONTWAIT) == 1 && (b == '\n' || b == '\0'))
    (void)::recv(in_fd_, &b, 1, MSG_DONTWAIT);
}

void HostLine::lose_carrier() {
  watch(false);  // a hung-up line stays readable
  peer_gone_ = true;
}

void HostLine::put(const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) ring_[(head_ + count_ + i) % sizeof(ring_)] = bytes[i];
  count_ += n;
}

// What is waiting, never waiting for more: EAGAIN when nothing is. A line
// the door opened itself is non-blocking; a lent one keeps its flags.
long HostLine::read_some(std::uint8_t* bytes, std::size_t n) {
  if (in_socket_) return ::recv(in_fd_, bytes, n, MSG_DONTWAIT);
  if (!owns_fds_) {
    pollfd p{in_fd_, POLLIN, 0};
    int r = ::poll(&p, 1, 0);
    if (r < 0) return -1;
    if (r == 0) {
      errno = EAGAIN;
      return -1;
    }
    if (p.revents & POLLNVAL) {
      errno = EBADF;
      return -1;
    }
  }
  return ::read(in_fd_, bytes, n);
}

// As much as the line takes now: EAGAIN when it takes nothing. A lent tty,
// pty or pipe that poll calls writable takes a transmit buffer's worth
// without blocking.
long HostLine::write_some(const std::uint8_t* bytes, std::size_t n) {
  if (out_socket_) return ::send(out_fd_, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (!owns_fds_) {
    pollfd p{out_fd_, POLLOUT, 0};
    int r = ::poll(&p, 1, 0);
    if (r < 0) return -1;
    if (r == 0) {
      errno = EAGAIN;
      return -1;
    }
    if (!(p.revents & POLLOUT)) {
      errno = EPIPE;
      return -1;
    }
  }
  return ::write(out_fd_, bytes, n);
}

void HostLine::fill() {
  if (!is_open() || peer_gone_) return;
  while (count_ < sizeof(ring_)) {
    std::uint8_t bytes[sizeof(ring_)];
    long n = read_some(bytes, sizeof(ring_) - count_);
    if (n > 0) {
      std::size_t got = static_cast<std::size_t>(n);
      if (telnet_) {
        std::uint8_t answers[sizeof(ring_) + 2];
        got = telnet_filter_.receive(bytes, got, bytes, answers);
        // Behind what the door has sent already, so that an answer never
        // falls between the two bytes of a doubled 255; out at the next wait.
        queue(answers, telnet_filter_.answer_size());
      }
      put(bytes, got);
      continue;
    }
    if (n == 0) {
      // End of file: for a serial tty a read of 0 just means nothing yet.
      if (!has_dcd_) lose_carrier();
      return;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) lose_carrier();
    return;
  }
  // A full buffer stops watching until the door takes bytes, so that waits
  // do not return at once for bytes with nowhere to go.
  watch(false);
}

bool HostLine::carrier() {
  if (!is_open()) return false;
  if (has_dcd_) {
    // DCD can only be sampled: at most four times a second.
    std::uint64_t now = host_monotonic_ns();
    if (dcd_looked_ns_ != 0 && now - dcd_looked_ns_ < kCarrierCheckNs) return dcd_seen_;
    dcd_looked_ns_ = now;
    int bits = 0;
    dcd_seen_ = ::ioctl(in_fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CAR) != 0;
    return dcd_seen_;
  }
  // Bytes the caller sent before hanging up are still taken first.
  if (peer_gone_) return count_ > 0;
  // A hang-up would have ended the last wait.
  if (host_input_quiet(in_fd_)) return true;
  pollfd p{in_fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) > 0) {
    if (p.revents & POLLIN) fill();
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) && count_ == 0) {
      fill();
      if (count_ == 0) lose_carrier();
    }
  }
  return !peer_gone_ || count_ > 0;
}

bool HostLine::data_ready() {
  if (count_ == 0 && !host_input_quiet(in_fd_)) fill();
  return count_ > 0;
}

int HostLine::read_byte() {
  if (!data_ready()) return -1;
  std::uint8_t b = ring_[head_];
  head_ = (head_ + 1) % sizeof(ring_);
  --count_;
  if (!peer_gone_) watch(true);
  return b;
}

void HostLine::write_byte(std::uint8_t ch) {
  if (!is_open() || peer_gone_) return;
  std::uint8_t bytes[3] = {ch};
  queue(bytes, telnet_ ? telnet_filter_.send(ch, bytes) : 1);
}

void HostLine::queue(const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    out_[out_len_++] = bytes[i];
    if (out_len_ == sizeof(out_)) flush();
  }
}

// A caller who stops reading fills the line's queue: the door sleeps in
// poll until it takes more, and a line that hangs up meanwhile (or a serial
// port that drops DCD, looked at once a second) ends the wait.
bool HostLine::wait_writable() {
  for (;;) {
    pollfd p[2] = {{out_fd_, POLLOUT, 0}, {in_fd_, 0, 0}};
    int n = ::poll(p, out_fd_ == in_fd_ ? 1 : 2, has_dcd_ ? 1000 : -1);
    if (n < 0 && errno != EINTR) return false;
    if ((p[0].revents | p[1].revents) & (POLLERR | POLLHUP | POLLNVAL)) return false;
    if (p[0].revents & POLLOUT) return true;
    if (has_dcd_ && !carrier()) return false;
  }
}

void HostLine::flush() {
  if (out_len_ == 0) return;
  std::size_t sent = 0;
  while (sent < out_len_ && is_open() && !peer_gone_) {
    long n = write_some(out_ + sent, out_len_ - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_writable()) continue;
    lose_carrier();
  }
  out_len_ = 0;
  carrier();  // once a block: what the next transmit reports
}

// A telnet line's last CR, when no LF followed it, is completed with NUL
// before the output is given up to.
void HostLine::queue_owed_nul() {
  std::uint8_t nul;
  if (telnet_ && !peer_gone_ && telnet_filter_.complete_cr(nul)) queue(&nul, 1);
}

void HostLine::drain() {
  queue_owed_nul();
  flush();
  if (is_open() && is_tty_ && !peer_gone_) ::tcdrain(out_fd_);
}

void HostLine::set_speed(unsigned long baud) {
  if (!is_open() || !is_tty_) return;
  speed_t code = speed_code(baud);
  if (code == 0) return;
  termios t;
  if (::tcgetattr(in_fd_, &t) != 0) return;
  ::cfsetispeed(&t, code);
  ::cfsetospeed(&t, code);
  ::tcsetattr(in_fd_, TCSANOW, &t);
}
