// A UART's line in memory: what the caller sends is queued with receive(),
// what reaches the caller collects in sent(). With send_credit at 0 the line
// is stalled; each idle pass adds credit_per_idle bytes of credit. The line's
// clock stands at clock_ns (0: a line that keeps no time), and the last byte
// the UART held back was due at held_until_ns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc/uart_8250.h"

class MemoryLine : public UartLine {
 public:
  static constexpr std::size_t kCapacity = 4096;

  bool carrier() override { return carrier_on; }
  bool data_ready() override { return in_count_ > 0; }
  int read_byte() override;
  void write_byte(std::uint8_t ch) override;
  void set_speed(unsigned long baud) override { speed = baud; }
  bool can_send() override { return send_credit != 0; }
  void idle() override;
  std::uint64_t now_ns() override { return clock_ns; }
  void hold_until(std::uint64_t due_ns) override { held_until_ns = due_ns; }

  // Queues bytes from the caller; bytes beyond the capacity are lost.
  void receive(std::string_view bytes);
  std::string_view sent() const { return {reinterpret_cast<const char*>(sent_), sent_count_}; }

  bool carrier_on = true;
  long send_credit = -1;  // bytes the line takes before it stalls; -1: never stalls
  unsigned credit_per_idle = 0;
  unsigned long speed = 0;  // last speed set; 0 before any
  unsigned idle_passes = 0;
  std::uint64_t clock_ns = 0;
  std::uint64_t held_until_ns = 0;

 private:
  std::uint8_t in_[kCapacity] = {};
  std::size_t in_head_ = 0, in_count_ = 0;
  std::uint8_t sent_[kCapacity] = {};
  std::size_t sent_count_ = 0;
};
