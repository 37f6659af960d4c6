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
};
WatchedInput watched[kMaxWatchedInputs];
int watched_count = 0;

struct WatchedOutput {
  void* line;
  LineFlushHandler flush;
};
WatchedOutput outputs[kMaxWatchedInputs];
int output_count = 0;

}  // namespace

void host_watch_input(int fd, LineReadyHandler on_ready, void* line) {
  if (fd < 0) return;
  for (int i = 0; i < watched_count; ++i)
    if (watched[i].fd == fd) return;
  if (watched_count < kMaxWatchedInputs) watched[watched_count++] = {fd, on_ready, line};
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

void host_flush_lines() {
  for (int i = 0; i < output_count; ++i) outputs[i].flush(outputs[i].line);
}

unsigned host_wait_input(int console_fd, bool lines, std::int64_t timeout_ns) {
  host_flush_lines();
  pollfd fds[kMaxWatchedInputs + 2];
  int n = 0;
  int signal_fd = host_signal_fd();
  if (signal_fd >= 0) fds[n++] = {signal_fd, POLLIN, 0};
  int console_slot = -1;
  if (console_fd >= 0) {
    console_slot = n;
    fds[n++] = {console_fd, POLLIN, 0};
  }
  int first_line = n;
  WatchedInput ready[kMaxWatchedInputs];
  for (int i = 0; lines && i < watched_count; ++i) {
    ready[n - first_line] = watched[i];
    fds[n++] = {watched[i].fd, POLLIN, 0};
  }

  timespec ts{};
  timespec* limit = nullptr;
  if (timeout_ns >= 0) {
    ts.tv_sec = static_cast<time_t>(timeout_ns / 1000000000);
    ts.tv_nsec = static_cast<long>(timeout_ns % 1000000000);
    limit = &ts;
  }
  int r = ::ppoll(fds, static_cast<nfds_t>(n), limit, nullptr);
  if (r < 0) return errno == EINTR ? kWaitSignal : kWaitTimedOut;
  if (r == 0) return kWaitTimedOut;

  unsigned result = kWaitTimedOut;
  if (signal_fd >= 0 && fds[0].revents != 0) {
    host_drain_signal_fd();
    result |= kWaitSignal;
  }
  if (console_slot >= 0 && fds[console_slot].revents != 0) result |= kWaitConsole;
  for (int i = first_line; i < n; ++i) {
    if (fds[i].revents == 0) continue;
    result |= kWaitLine;
    // The handler may unwatch: it works on the copy taken before the wait.
    const WatchedInput& w = ready[i - first_line];
    if (w.on_ready != nullptr) w.on_ready(w.line);
  }
  return result;
}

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
