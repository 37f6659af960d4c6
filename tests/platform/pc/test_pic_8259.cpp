// The 8259 model on its own: what its command words do and which request
// it hands over.
#include <gtest/gtest.h>

#include "platform/pc/pic_8259.h"
#include "platform/pc/pic_registers.h"

namespace {

struct CommandCase {
  const char* name;
  std::uint8_t isr_before;
  std::uint8_t command;  // written to 20h
  std::uint8_t isr_after;
  std::uint8_t reads_20h;  // IRR is 0x81 throughout
};

TEST(Pic8259Test, CommandWordsEndLevelsAndChooseWhatPort20hReads) {
  const CommandCase cases[] = {
      {.name = "non-specific EOI ends the highest level",
       .isr_before = 0x18,
       .command = 0x20,
       .isr_after = 0x10,
       .reads_20h = 0x81},
      {.name = "specific EOI ends the level it names",
       .isr_before = 0x18,
       .command = 0x64,
       .isr_after = 0x08,
       .reads_20h = 0x81},
      {.name = "specific EOI of a level not in service",
       .isr_before = 0x08,
       .command = 0x65,
       .isr_after = 0x08,
       .reads_20h = 0x81},
      {.name = "OCW3 chooses ISR",
       .isr_before = 0x18,
       .command = 0x0B,
       .isr_after = 0x18,
       .reads_20h = 0x18},
      {.name = "OCW3 without the read bit keeps IRR",
       .isr_before = 0x18,
       .command = 0x09,
       .isr_after = 0x18,
       .reads_20h = 0x81},
      {.name = "ICW1 leaves the BIOS set-up",
       .isr_before = 0x18,
       .command = 0x11,
       .isr_after = 0x18,
       .reads_20h = 0x81},
  };
  for (const CommandCase& c : cases) {
    Pic8259 pic;
    pic.irr = 0x81;
    pic.isr = c.isr_before;
    pic8259_write(pic, kPicCommand, c.command);
    EXPECT_EQ(pic.isr, c.isr_after) << c.name;
    EXPECT_EQ(pic8259_read(pic, kPicCommand), c.reads_20h) << c.name;
    EXPECT_EQ(pic8259_read(pic, kPicData), 0xB8) << c.name;
  }
}

TEST(Pic8259Test, AnEdgeLatchesOnceAndWaitsForTheMaskAndTheLevelsInService) {
  Pic8259 pic;
  pic8259_sample(pic, 0x18);  // IRQ 3 and 4 rise, both masked as the BIOS leaves them
  pic8259_sample(pic, 0x18);
  EXPECT_EQ(pic.irr, 0x18);
  EXPECT_EQ(pic8259_acknowledge(pic), -1);

  pic8259_write(pic, kPicData, 0xA0);  // both unmasked
  EXPECT_EQ(pic8259_acknowledge(pic), 3);
  EXPECT_EQ(pic8259_acknowledge(pic), -1);  // IRQ 4 waits behind 3 in service
  pic8259_end_of_interrupt(pic, 3);
  EXPECT_EQ(pic8259_acknowledge(pic), 4);
  pic8259_end_of_interrupt(pic, 4);
  EXPECT_EQ(pic8259_acknowledge(pic), -1);  // the inputs stayed high: no new edge

  pic8259_sample(pic, 0x00);
  pic8259_sample(pic, 0x10);
  EXPECT_EQ(pic8259_acknowledge(pic), 4);
}

}  // namespace
