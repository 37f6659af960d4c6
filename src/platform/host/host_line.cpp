#include "platform/host/host_line.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/host_io.h"

namespace {

// The line that last opened each COM port: the one the port's questions
// below are about.
HostLine* port_lines[4] = {};

HostLine* line_of(int port) { return port >= 1 && port <= 4 ? port_lines[port - 1] : nullptr; }

bool copy_reason(const char* reason, char* why, std::size_t cap) {
  if (reason[0] == '\0' || cap == 0) return false;
  std::snprintf(why, cap, "%s", reason);
  return true;
}

// A look of its own at the caller's side also takes a descriptor that is
// no longer open for a line gone.
constexpr short kHungUp = kPollHungUp | POLLNVAL;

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

}  // namespace

bool host_line_speaks_telnet(int port) {
  const HostLine* line = line_of(port);
  return line != nullptr && line->speaks_telnet();
}

bool host_line_refusal(int port, char* why, std::size_t cap) {
  const HostLine* line = line_of(port);
  return line != nullptr && copy_reason(line->refusal(), why, cap);
}

bool host_line_failure(int port, char* why, std::size_t cap) {
  const HostLine* line = line_of(port);
  return line != nullptr && copy_reason(line->failure(), why, cap);
}

HostLine::~HostLine() {
  close();
  for (HostLine*& line : port_lines)
    if (line == this) line = nullptr;
}

bool HostLine::open(int port) {
  if (is_open()) return true;
  if (port < 1 || port > 4) return false;
  port_ = port;
  port_lines[port - 1] = this;
  refusal_[0] = '\0';
  failure_[0] = '\0';
  peer_gone_ = false;
  head_ = count_ = 0;
  full_since_ns_ = 0;
  overrun_ = false;
  out_len_ = 0;
  has_dcd_ = false;
  dcd_seen_ = true;
  dcd_looked_ns_ = 0;

  char name[300];
  if (!line_name(port, name, sizeof name)) {
    std::snprintf(failure_, sizeof failure_, "path too long");
    return false;
  }
  const LineKind& kind = line_kind_of(name);
  OpenedLine opened;
  if (!kind.open(line_argument(kind, name), opened, failure_, sizeof failure_)) return false;
  in_fd_ = opened.in_fd;
  out_fd_ = opened.out_fd;
  owns_fds_ = opened.owns_fds;

  in_socket_ = is_socket(in_fd_);
  out_socket_ = out_fd_ == in_fd_ ? in_socket_ : is_socket(out_fd_);
  termios t;
  is_tty_ = ::tcgetattr(in_fd_, &t) == 0;
  if (is_tty_ && refuse_console(port)) return false;

  TelnetSetting telnet = telnet_setting();
  telnet_ =
      telnet == TelnetSetting::On || telnet == TelnetSetting::Server ||
      (telnet == TelnetSetting::Auto && kind.under_auto == AutoTelnet::OnASocket && in_socket_);
  // A lent connection opened again (after a drop to the shell) is the same
  // telnet session: what was agreed and offered still holds.
  if (owns_fds_ || filter_fd_ != in_fd_) telnet_filter_ = TelnetFilter{};
  filter_fd_ = owns_fds_ ? -1 : in_fd_;
  if (telnet_ && telnet == TelnetSetting::Server) {
    std::uint8_t offers[TelnetFilter::kOfferSize];
    queue(offers, telnet_filter_.offer(offers));
  }

  if (is_tty_) {
    saved_termios_ = t;
    if (!owns_fds_) restore_slot_ = remember_lent_tty(in_fd_, saved_termios_);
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
  watch(Watch::Data);
  host_watch_output(this, on_flush);
  return true;
}

// The kernel's console is the machine's, never a caller's: a tty that the
// console list names is refused, and given back untouched.
bool HostLine::refuse_console(int port) {
  char device[256];
  if (!kernel_console_name(in_fd_, device, sizeof device)) return false;
  std::snprintf(refusal_, sizeof refusal_, "COM%d's line %s is the kernel's console", port, device);
  if (owns_fds_) {
    ::close(in_fd_);
    if (out_fd_ != in_fd_) ::close(out_fd_);
  }
  in_fd_ = out_fd_ = -1;
  is_tty_ = false;
  return true;
}

// A line whose ring has room, or that overruns, is watched for its bytes;
// a full one for its hang-up alone, so that a caller who leaves behind
// unread bytes is known gone at once.
void HostLine::watch(Watch what) {
  if (what == watched_) return;
  if (what == Watch::None)
    host_unwatch_input(in_fd_);
  else
    host_watch_input(in_fd_, on_ready, this, has_dcd_ ? on_carrier_check : nullptr,
                     what == Watch::Data);
  watched_ = what;
}

void HostLine::on_ready(void* line, bool hung_up) {
  auto* self = static_cast<HostLine*>(line);
  if (hung_up && !self->has_dcd_)
    self->lose_carrier();
  else
    self->fill();
}

void HostLine::close() {
  if (!is_open()) return;
  queue_owed_nul();
  flush();
  if (telnet_ && !peer_gone_) finish_caller_enter();
  host_unwatch_output(this);
  watch(Watch::None);
  // A tty that was lent to the door goes back as it came.
  if (is_tty_ && !owns_fds_) ::tcsetattr(in_fd_, TCSADRAIN, &saved_termios_);
  forget_lent_tty(restore_slot_);
  restore_slot_ = -1;
  if (owns_fds_) {
    ::close(in_fd_);
    if (out_fd_ != in_fd_) ::close(out_fd_);
  }
  in_fd_ = out_fd_ = -1;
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

// What the gone caller left unread is dropped with the carrier.
void HostLine::lose_carrier() {
  watch(Watch::None);  // a hung-up line stays readable
  if (!peer_gone_) host_note_line_lost();
  peer_gone_ = true;
  head_ = count_ = 0;
}

// What does not fit is lost; a ring that fills starts its overrun time.
void HostLine::put(const std::uint8_t* bytes, std::size_t n) {
  if (n > sizeof(ring_) - count_) n = sizeof(ring_) - count_;
  for (std::size_t i = 0; i < n; ++i) ring_[(head_ + count_ + i) % sizeof(ring_)] = bytes[i];
  count_ += n;
  if (count_ == sizeof(ring_) && full_since_ns_ == 0) {
    full_since_ns_ = host_monotonic_ns();
    taken_since_full_ = 0;
  }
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

// What the line brought is read into the ring as far as it has room. A
// ring that stays full longer than kOverrunNs without turning over once
// (the caller sends faster than the door takes keys, not a flood it takes
// at once) overruns: from then on all that the line brings is read, and
// what does not fit is lost, as a UART's overrun loses it, until the door
// has caught up. So whatever sits in front of the door (a relay, a telnet
// helper) goes on writing and passes on the caller's hang-up. A flood that
// outruns the reads is taken in bounded helpings, the next wait finding
// the rest.
void HostLine::fill() {
  if (!is_open() || peer_gone_) return;
  for (int helping = 0; helping < kReadsPerFill; ++helping) {
    std::uint8_t bytes[sizeof(ring_)];
    std::size_t room = sizeof(ring_) - count_;
    if (room == 0 && !overrun_ && !overrun_due()) return;
    long n = read_some(bytes, overrun_ ? sizeof(bytes) : room);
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
    // All read: caught up once the ring has room.
    if (count_ < sizeof(ring_)) overrun_ = false;
    return;
  }
}

// A full ring: true once it has stayed full too long and overruns; until
// then the line is watched for its hang-up alone, and looked at again when
// the overrun would be due.
bool HostLine::overrun_due() {
  std::uint64_t now = host_monotonic_ns();
  if (full_since_ns_ != 0 && now - full_since_ns_ >= kOverrunNs) {
    overrun_ = true;
    watch(Watch::Data);
    return true;
  }
  watch(Watch::HangUp);
  host_wake_lines_by((full_since_ns_ != 0 ? full_since_ns_ : now) + kOverrunNs);
  return false;
}

bool HostLine::carrier() {
  if (!is_open()) return false;
  if (has_dcd_) {
    // DCD can only be sampled: at most four times a second.
    std::uint64_t now = host_monotonic_ns();
    if (dcd_looked_ns_ != 0 && now - dcd_looked_ns_ < kCarrierCheckNs) return dcd_seen_;
    dcd_looked_ns_ = now;
    int bits = 0;
    bool was = dcd_seen_;
    dcd_seen_ = ::ioctl(in_fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CAR) != 0;
    if (was && !dcd_seen_) host_note_line_lost();
    return dcd_seen_;
  }
  if (peer_gone_) return false;
  // A full ring whose overrun has come is read on, whatever woke the door.
  if (watched_ == Watch::HangUp && host_monotonic_ns() - full_since_ns_ >= kOverrunNs) fill();
  // A hang-up would have ended the last wait.
  if (host_input_quiet(in_fd_)) return true;
  pollfd p{in_fd_, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) > 0) {
    if (p.revents & kHungUp)
      lose_carrier();
    else if (p.revents & POLLIN)
      fill();
  }
  return !peer_gone_;
}

bool HostLine::data_ready() {
  if (count_ == 0 && !peer_gone_ && !host_input_quiet(in_fd_)) fill();
  return count_ > 0;
}

int HostLine::read_byte() {
  if (!data_ready()) return -1;
  std::uint8_t b = ring_[head_];
  head_ = (head_ + 1) % sizeof(ring_);
  --count_;
  // A ring that turned over since it filled is being taken as it comes.
  if (full_since_ns_ != 0 && ++taken_since_full_ >= sizeof(ring_)) full_since_ns_ = 0;
  if (!peer_gone_) watch(Watch::Data);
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
