#include "platform/host/host_clock.h"

#include <time.h>

#include <cerrno>

#include "platform/host/host_io.h"
#include "platform/host/host_signal.h"
#include "platform/host/host_terminal.h"

DateTime HostClock::now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  ::localtime_r(&ts.tv_sec, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(ts.tv_nsec / 10000000)};
}

void HostClock::pause_ms(unsigned ms) {
  host_flush_lines();
  host_terminal_present();
  host_check_signal();
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // Relative sleeps, continued with what is left: an absolute deadline would
  // be read off a clock a time faker may have stopped.
  while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    host_check_signal();
    host_terminal_present();  // a resize
  }
}

std::uint64_t HostClock::fine_ticks() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ULL +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

// One ppoll over the console and the lines, continued after a signal that
// does not end the door; the first byte from either side ends it.
void HostClock::pause_for_input_ms(unsigned ms) {
  host_terminal_present();
  host_check_signal();
  std::uint64_t end = host_monotonic_ns() + static_cast<std::uint64_t>(ms) * 1000000;
  for (;;) {
    std::uint64_t now = host_monotonic_ns();
    if (now >= end) return;
    unsigned woke =
        host_wait_input(host_console_input_fd(), true, static_cast<std::int64_t>(end - now));
    if (woke & kWaitSignal) {
      host_check_signal();
      host_terminal_present();  // a resize
    }
    if (woke & (kWaitConsole | kWaitLine)) return;
  }
}
