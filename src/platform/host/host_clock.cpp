#include "platform/host/host_clock.h"

#include <time.h>

#include <cerrno>

#include "platform/host/host_io.h"
#include "platform/host/host_signal.h"
#include "platform/host/host_terminal.h"

namespace {

// The realtime clock's reading as the calendar's fields, local or UTC.
DateTime clock_reading(tm* (*fields_of)(const time_t*, tm*)) {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  fields_of(&ts.tv_sec, &t);
  return {t.tm_year + 1900,
          t.tm_mon + 1,
          t.tm_mday,
          t.tm_hour,
          t.tm_min,
          t.tm_sec,
          static_cast<int>(ts.tv_nsec / 10000000)};
}

}  // namespace

DateTime HostClock::now() { return clock_reading(::localtime_r); }

DateTime HostClock::utc_now() { return clock_reading(::gmtime_r); }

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

// One wait in the host's poll over the caller's lines (not the console:
// the sysop's keys wait their turn in the terminal's queue).
unsigned HostClock::pause_for_line_ms(unsigned ms) {
  if (ms == 0) return 0;
  host_terminal_present();
  host_check_signal();
  std::uint64_t start = host_monotonic_ns();
  if (host_wait_input(-1, true, static_cast<std::int64_t>(ms) * 1000000) & kWaitSignal) {
    host_check_signal();
    host_terminal_present();  // a resize
  }
  std::uint64_t spent = (host_monotonic_ns() - start + 999999) / 1000000;
  if (spent < 1) spent = 1;
  return spent < ms ? static_cast<unsigned>(spent) : ms;
}

std::uint64_t HostClock::fine_ticks() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ULL +
         static_cast<std::uint64_t>(ts.tv_nsec);
}
