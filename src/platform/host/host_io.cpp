#include "platform/host/host_io.h"

#include <poll.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/host_signal.h"

namespace {

struct WatchedInput {
  int fd;
  LineReadyHandler on_ready;
  void* line;
  LineCarrierCheck carrier_check;
  bool data;   // watched for its bytes too, not only for its hang-up
  bool quiet;  // the last wait saw nothing on it
};
WatchedInput watched[kMaxWatchedInputs];
int watched_count = 0;
// When the waits last ran the carrier checks; 0: not yet.
std::uint64_t carrier_checked_ns = 0;

bool any_carrier_check() {
  for (int i = 0; i < watched_count; ++i)
    if (watched[i].carrier_check != nullptr) return true;
  return false;
}

// Runs the carrier checks; true when one found its carrier gone.
bool carrier_lost(std::uint64_t now) {
  carrier_checked_ns = now;
  // A check may unwatch its line: it works on a copy.
  WatchedInput lines[kMaxWatchedInputs];
  int n = watched_count;
  for (int i = 0; i < n; ++i) lines[i] = watched[i];
  bool lost = false;
  for (int i = 0; i < n; ++i)
    if (lines[i].carrier_check != nullptr && !lines[i].carrier_check(lines[i].line)) lost = true;
  return lost;
}

timespec to_timespec(std::int64_t ns) {
  return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// The earliest byte held on a line (host_wake_lines_by); 0: none.
std::uint64_t held_byte_due_ns = 0;
// How many times a line's caller was found gone (host_note_line_lost).
std::uint32_t lines_lost = 0;
// When the last wait that could sleep ended (host_monotonic_ns); 0: before
// the first.
std::uint64_t woke_ns = 0;

struct WatchedOutput {
  void* line;
  LineFlushHandler flush;
};
WatchedOutput outputs[kMaxWatchedInputs];
int output_count = 0;

}  // namespace

void host_watch_input(int fd, LineReadyHandler on_ready, void* line, LineCarrierCheck carrier_check,
                      bool data) {
  if (fd < 0) return;
  for (int i = 0; i < watched_count; ++i) {
    if (watched[i].fd == fd) {
      watched[i].data = data;
      return;
    }
  }
  if (watched_count < kMaxWatchedInputs)
    watched[watched_count++] = {fd, on_ready, line, carrier_check, data, false};
}

bool host_input_quiet(int fd) {
  for (int i = 0; i < watched_count; ++i)
    if (watched[i].fd == fd) return watched[i].quiet;
  return false;
}

void host_unwatch_input(int fd) {
  for (int i = 0; i < watched_count; ++i) {
    if (watched[i].fd == fd) {
      watched[i] = watched[--watched_count];
      return;
    }
  }
}

void host_watch_output(void* line, LineFlushHandler flush) {
  for (int i = 0; i < output_count; ++i)
    if (outputs[i].line == line) return;
  if (output_count < kMaxWatchedInputs) outputs[output_count++] = {line, flush};
}

void host_unwatch_output(void* line) {
  for (int i = 0; i < output_count; ++i) {
    if (outputs[i].line == line) {
      outputs[i] = outputs[--output_count];
      return;
    }
  }
}

void host_wake_lines_by(std::uint64_t due_ns) {
  if (held_byte_due_ns == 0 || due_ns < held_byte_due_ns) held_byte_due_ns = due_ns;
}

void host_flush_lines() {
  for (int i = 0; i < watched_count; ++i) watched[i].quiet = false;
  for (int i = 0; i < output_count; ++i) outputs[i].flush(outputs[i].line);
}

namespace {

// One wait's poll set: the signal pipe, the console's descriptor, then the
// watched lines, each with a copy of its entry (a handler or a carrier
// check may unwatch one while the wait's results are gone through).
struct WaitSet {
  pollfd fds[kMaxWatchedInputs + 2];
  WatchedInput lines[kMaxWatchedInputs];
  int count = 0;
  int signal_slot = -1;
  int console_slot = -1;
  int first_line = 0;
};

WaitSet build_wait(int console_fd, bool lines) {
  WaitSet set;
  int signal_fd = host_signal_fd();
  if (signal_fd >= 0) {
    set.signal_slot = set.count;
    set.fds[set.count++] = {signal_fd, POLLIN, 0};
  }
  if (console_fd >= 0) {
    set.console_slot = set.count;
    set.fds[set.count++] = {console_fd, POLLIN, 0};
  }
  set.first_line = set.count;
  for (int i = 0; lines && i < watched_count; ++i) {
    set.lines[set.count - set.first_line] = watched[i];
    auto events = static_cast<short>(watched[i].data ? POLLIN | POLLRDHUP : POLLRDHUP);
    set.fds[set.count++] = {watched[i].fd, events, 0};
  }
  return set;
}

struct WaitDeadline {
  std::int64_t timeout_ns;  // negative: without limit
  bool at_held_byte;        // it is a held byte's due time
};

// A held byte's due time ends the wait as its line's input would; once it
// has passed, the hold is spent.
WaitDeadline wait_deadline(bool lines, std::int64_t timeout_ns) {
  if (!lines || held_byte_due_ns == 0) return {timeout_ns, false};
  std::uint64_t now = host_monotonic_ns();
  std::int64_t left =
      held_byte_due_ns > now ? static_cast<std::int64_t>(held_byte_due_ns - now) : 0;
  if (left == 0) held_byte_due_ns = 0;
  if (timeout_ns >= 0 && left > timeout_ns) return {timeout_ns, false};
  return {left, true};
}

// ppoll over the set until something comes or the time is up; with carrier
// checks, in slices between which a serial port's DCD is looked at (false
// when one found its carrier gone). r is ppoll's answer, errno kept.
bool poll_in_slices(WaitSet& set, bool checks, std::int64_t timeout_ns, int& r) {
  std::uint64_t start = checks ? host_monotonic_ns() : 0;
  for (;;) {
    std::int64_t slice = timeout_ns;
    bool last_slice = true;
    if (checks) {
      std::uint64_t now = host_monotonic_ns();
      std::int64_t due = static_cast<std::int64_t>(carrier_checked_ns + kCarrierCheckNs - now);
      if (carrier_checked_ns == 0 || due <= 0) {
        if (carrier_lost(now)) return false;
        due = kCarrierCheckNs;
      }
      std::int64_t left = -1;
      if (timeout_ns >= 0) {
        std::int64_t waited = static_cast<std::int64_t>(now - start);
        left = timeout_ns > waited ? timeout_ns - waited : 0;
      }
      last_slice = left >= 0 && left <= due;
      slice = last_slice ? left : due;
    }
    timespec ts = to_timespec(slice < 0 ? 0 : slice);
    r = ::ppoll(set.fds, static_cast<nfds_t>(set.count), slice < 0 ? nullptr : &ts, nullptr);
    if (r != 0 || last_slice) return true;
  }
}

// What the wait saw on each line, for host_input_quiet (a carrier check may
// have unwatched one meanwhile: each is found by its descriptor).
void note_quiet_lines(const WaitSet& set) {
  for (int i = set.first_line; i < set.count; ++i)
    for (int j = 0; j < watched_count; ++j)
      if (watched[j].fd == set.fds[i].fd) watched[j].quiet = set.fds[i].revents == 0;
}

// The lines that the wait found readable or hung up take their input, and
// the result says what ended the wait.
unsigned dispatch_wait(const WaitSet& set) {
  unsigned result = kWaitTimedOut;
  if (set.signal_slot >= 0 && set.fds[set.signal_slot].revents != 0) {
    host_drain_signal_fd();
    result |= kWaitSignal;
  }
  if (set.console_slot >= 0 && set.fds[set.console_slot].revents != 0) result |= kWaitConsole;
  for (int i = set.first_line; i < set.count; ++i) {
    if (set.fds[i].revents == 0) continue;
    result |= kWaitLine;
    const WatchedInput& w = set.lines[i - set.first_line];
    if (w.on_ready != nullptr) w.on_ready(w.line, (set.fds[i].revents & kPollHungUp) != 0);
  }
  return result;
}

}  // namespace

unsigned host_wait_input(int console_fd, bool lines, std::int64_t timeout_ns) {
  host_flush_lines();
  WaitSet set = build_wait(console_fd, lines);
  WaitDeadline deadline = wait_deadline(lines, timeout_ns);
  int r = 0;
  bool carrier_there = poll_in_slices(set, lines && any_carrier_check(), deadline.timeout_ns, r);
  int poll_errno = errno;
  // A look that could not sleep leaves the time as the last sleep ended;
  // a held byte's time, come, moves it.
  if (deadline.timeout_ns != 0 || deadline.at_held_byte) woke_ns = host_monotonic_ns();
  if (!carrier_there) return kWaitLine;
  if (r < 0) return poll_errno == EINTR ? kWaitSignal : kWaitTimedOut;
  note_quiet_lines(set);
  if (r > 0) return dispatch_wait(set);
  if (!deadline.at_held_byte) return kWaitTimedOut;
  held_byte_due_ns = 0;
  return kWaitLine;
}

std::uint64_t host_woke_ns() { return woke_ns != 0 ? woke_ns : host_monotonic_ns(); }

void host_note_line_lost() { ++lines_lost; }

std::uint32_t host_lines_lost() { return lines_lost; }

bool host_write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    ssize_t w = ::write(fd, p, size);
    if (w > 0) {
      p += w;
      size -= static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      if (::poll(&out, 1, -1) < 0 && errno != EINTR) return false;
      if (out.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
      continue;
    }
    return false;
  }
  return true;
}

std::uint64_t host_monotonic_ns() {
  // The system call itself rather than the library's wrapper: a preloaded
  // time faker replaces the wrapper, and the key decoder's time-outs must run
  // in real time even when the door's clock is frozen.
  timespec ts{};
  ::syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ULL +
         static_cast<std::uint64_t>(ts.tv_nsec);
}
