#include "platform/host/host_keyboard.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/host/host_io.h"
#include "platform/host/host_signal.h"
#include "platform/host/host_terminal.h"

namespace {

constexpr std::uint64_t kDefaultKeyTestUs = 500;
constexpr std::uint64_t kMaxKeyTestUs = 1000000;

std::uint64_t now_ms() { return host_monotonic_ns() / 1000000; }

}  // namespace

std::uint64_t host_key_test_ns() {
  const char* v = std::getenv("TINDREL_KEY_TEST_US");
  std::uint64_t us = kDefaultKeyTestUs;
  if (v != nullptr && *v != '\0') {
    char* end = nullptr;
    unsigned long long n = std::strtoull(v, &end, 10);
    if (end != nullptr && *end == '\0' && *v != '-') us = n < kMaxKeyTestUs ? n : kMaxKeyTestUs;
  }
  return us * 1000;
}

void HostKeyboard::push(const DecodedKeys& keys) {
  for (int i = 0; i < keys.count && count_ < kRingSize; ++i) {
    ring_[(head_ + count_) % kRingSize] = keys.bytes[i];
    ++count_;
  }
}

void HostKeyboard::time_out_partial() {
  if (!key_decoder_partial(decoder_)) return;  // nothing to time out: no clock read
  DecodedKeys keys;
  decode_key_timeout(decoder_, now_ms(), keys);
  push(keys);
}

void HostKeyboard::read_console() {
  int fd = host_console_input_fd();
  if (fd < 0) return;
  // One byte decodes to at most a few key bytes; what does not fit stays in
  // the terminal's own queue until the door takes keys.
  constexpr int kPerByte = static_cast<int>(sizeof(DecodedKeys::bytes));
  for (bool first = true; free_space() >= kPerByte; first = false) {
    std::uint8_t buf[64];
    int room = free_space() / kPerByte;
    int want = room < static_cast<int>(sizeof(buf)) ? room : static_cast<int>(sizeof(buf));
    ssize_t n = ::read(fd, buf, static_cast<std::size_t>(want));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The wait said there was input, yet there is none: the terminal hung up.
      if (first && (n == 0 || errno == EIO)) host_console_input_ended();
      return;
    }
    std::uint64_t t = now_ms();
    for (ssize_t i = 0; i < n; ++i) {
      DecodedKeys keys;
      decode_key_byte(decoder_, buf[i], t, keys);
      push(keys);
    }
    if (n < want) return;
  }
}

void HostKeyboard::wait_for_input(std::uint64_t deadline_ns, bool lines, std::uint64_t now) {
  for (;;) {
    if (now == 0) now = host_monotonic_ns();
    std::int64_t timeout = -1;
    if (deadline_ns != 0)
      timeout = deadline_ns > now ? static_cast<std::int64_t>(deadline_ns - now) : 0;
    bool until_deadline = true;
    if (key_decoder_partial(decoder_)) {
      std::uint64_t esc_ns = key_decoder_deadline(decoder_) * 1000000;
      std::int64_t esc_left = esc_ns > now ? static_cast<std::int64_t>(esc_ns - now) : 0;
      if (timeout < 0 || esc_left < timeout) {
        timeout = esc_left;
        until_deadline = false;
      }
    }
    unsigned woke = host_wait_input(host_console_input_fd(), lines, timeout);
    if (woke & kWaitConsole) read_console();
    time_out_partial();
    if (woke & kWaitSignal) {
      host_check_signal();
      host_terminal_present();  // a resize
    }
    if (count_ > 0 || (woke & kWaitLine)) return;
    // The wait ran out at the deadline itself: done without asking the clock.
    if (woke == kWaitTimedOut && until_deadline && deadline_ns != 0) return;
    now = host_monotonic_ns();
    if (deadline_ns != 0 && now >= deadline_ns) return;
  }
}

// Before any key test or wait: what the caller's line and the console are
// owed goes out, an ending signal halts, and a lone ESC whose time is up
// becomes its key.
void HostKeyboard::settle() {
  host_flush_lines();
  host_terminal_present();
  host_check_signal();
  time_out_partial();
}

// A key test that waits up to wait_ns for a key (or a caller's byte); 0 is
// a look at what the console has sent so far.
bool HostKeyboard::key_test(std::uint64_t wait_ns) {
  settle();
  if (count_ > 0) return true;
  std::uint64_t now = host_monotonic_ns();
  wait_for_input(now + wait_ns, true, now);
  return count_ > 0;
}

bool HostKeyboard::key_pressed() { return key_test(key_test_ns_); }

bool HostKeyboard::key_pressed_now() { return key_test(0); }

bool HostKeyboard::key_waiting() {
  time_out_partial();
  return count_ > 0;
}

std::uint8_t HostKeyboard::read_key() {
  settle();
  // Only the sysop's keys end this wait: a caller's bytes are the port's to
  // take, and watching them here would spin while they wait.
  while (count_ == 0) wait_for_input(0, false);
  std::uint8_t k = ring_[head_];
  head_ = (head_ + 1) % kRingSize;
  --count_;
  return k;
}

// One wait in place of many empty key tests: an idle door then wakes for
// input or when its next duty is due, not 2000 times a second.
unsigned HostKeyboard::idle_key_tests(unsigned max_tests) {
  settle();
  if (count_ > 0) return 1;
  if (max_tests <= 1) {
    key_pressed();
    return 1;
  }
  if (key_test_ns_ == 0) return max_tests;
  std::uint64_t start = host_monotonic_ns();
  wait_for_input(start + key_test_ns_ * max_tests, true, start);
  std::uint64_t tests = (host_monotonic_ns() - start) / key_test_ns_;
  if (tests < 1) tests = 1;
  return tests > max_tests ? max_tests : static_cast<unsigned>(tests);
}

bool HostKeyboard::attached() { return host_console_input_fd() >= 0; }
