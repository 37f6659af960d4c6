/*
 * Models the 8259 as bit masks with one bit per IRQ, where a lower number means higher priority.
 * pic8259_sample latches requests in irr, pic8259_acknowledge moves the best eligible one to isr,
 * and an end of interrupt clears it there, letting equal and lower priorities through again.
 */
#include "platform/pc/pic_8259.h"

#include "platform/pc/pic_registers.h"

namespace {

int highest_in_service(const Pic8259& pic) {
  for (int i = 0; i < 8; ++i)
    if (pic.isr & (1u << i)) return i;
  return -1;
}

void command(Pic8259& pic, std::uint8_t v) {
  if (v & kPicIcw1) return;  // the BIOS's initialisation stays as it is
  if (v & kPicOcw3) {
    if (v & kPicOcw3ReadRegister) pic.read_isr = v & 0x01;
    return;
  }
  switch (v & kPicOcw2Kind) {
    // With nothing in service the level is -1, which pic8259_end_of_interrupt ignores.
    case kPicNonSpecificEoi: pic8259_end_of_interrupt(pic, highest_in_service(pic)); break;
    case kPicSpecificEoi: pic8259_end_of_interrupt(pic, v & 0x07); break;
    default: break;
  }
}

// The highest unmasked request above every level in service; -1 for none.
int next_request(const Pic8259& pic) {
  for (int i = 0; i < 8; ++i) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << i);
    // Tested before irr, so a level in service blocks itself and those below: with isr 08h and irr
    // 14h, IRQ 2 is returned, while IRQ 4 alone would wait.
    if (pic.isr & bit) return -1;
    if ((pic.irr & bit) && !(pic.imr & bit)) return i;
  }
  return -1;
}

}  // namespace

std::uint8_t pic8259_read(const Pic8259& pic, std::uint16_t port) {
  if (port == kPicData) return pic.imr;
  return pic.read_isr ? pic.isr : pic.irr;
}

void pic8259_write(Pic8259& pic, std::uint16_t port, std::uint8_t value) {
  if (port == kPicData)
    pic.imr = value;
  else
    command(pic, value);
}

void pic8259_sample(Pic8259& pic, std::uint8_t levels) {
  // Only rising edges latch: levels going from 10h to 18h add just 08h. The old levels must
  // therefore be compared before they are overwritten.
  pic.irr = static_cast<std::uint8_t>(pic.irr | (levels & ~pic.levels));
  pic.levels = levels;
}

int pic8259_acknowledge(Pic8259& pic) {
  int irq = next_request(pic);
  if (irq < 0) return -1;
  std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
  pic.irr = static_cast<std::uint8_t>(pic.irr & ~bit);
  pic.isr = static_cast<std::uint8_t>(pic.isr | bit);
  return irq;
}

void pic8259_end_of_interrupt(Pic8259& pic, int irq) {
  if (irq >= 0) pic.isr = static_cast<std::uint8_t>(pic.isr & ~(1u << irq));
}
