/*
 * Keeps incoming bytes in a ring that receive() fills and read_byte() drains, and outgoing bytes
 * in a flat buffer that drops what comes after it is full.
 */
#include "support/memory_line.h"

int MemoryLine::read_byte() {
  if (in_count_ == 0) return -1;
  std::uint8_t b = in_[in_head_];
  in_head_ = (in_head_ + 1) % kCapacity;
  --in_count_;
  return b;
}

void MemoryLine::write_byte(std::uint8_t ch) {
  if (sent_count_ < kCapacity) sent_[sent_count_++] = ch;
  // A credit of -1 stays untouched here and in idle(), so such a line never stalls.
  if (send_credit > 0) --send_credit;
}

void MemoryLine::idle() {
  ++idle_passes;
  if (send_credit >= 0) send_credit += credit_per_idle;
}

void MemoryLine::receive(std::string_view bytes) {
  for (char c : bytes) {
    if (in_count_ == kCapacity) return;
    in_[(in_head_ + in_count_) % kCapacity] = static_cast<std::uint8_t>(c);
    ++in_count_;
  }
}
