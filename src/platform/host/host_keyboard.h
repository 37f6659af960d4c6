// The local keyboard on the host: the console terminal's bytes through the
// key decoder into a small ring of PC key bytes, like the BIOS keyboard
// buffer. Headless, no key ever arrives but the key test still takes its time.
#pragma once

#include <cstdint>

#include "platform/pc/pc.h"
#include "platform/terminal/key_decoder.h"

class HostKeyboard : public Keyboard {
 public:
  // One key test waits up to key_test_ns when no key is waiting.
  explicit HostKeyboard(std::uint64_t key_test_ns) : key_test_ns_(key_test_ns) {}

  bool key_pressed() override;
  bool key_pressed_now() override;
  std::uint8_t read_key() override;
  unsigned idle_key_tests(unsigned max_tests) override;
  // Headless (no console, or TINDREL_CONSOLE=none): no key ever arrives.
  bool attached() override;
  bool key_waiting() override;
  std::uint64_t key_test_ns() const override { return key_test_ns_; }

  static constexpr int kRingSize = 128;

 private:
  // Waits until a key is in the ring (or, with lines, a watched line has
  // input) or until deadline_ns (0: no limit). An ending signal halts.
  // now, when known, saves a clock read.
  void wait_for_input(std::uint64_t deadline_ns, bool lines, std::uint64_t now = 0);
  bool key_test(std::uint64_t wait_ns);
  void read_console();
  void time_out_partial();
  void settle();
  void push(const DecodedKeys& keys);
  int free_space() const { return kRingSize - count_; }

  std::uint64_t key_test_ns_;
  KeyDecoder decoder_;
  std::uint8_t ring_[kRingSize] = {};
  int head_ = 0, count_ = 0;
};

// The key test time from TINDREL_KEY_TEST_US (microseconds, default 500).
std::uint64_t host_key_test_ns();
