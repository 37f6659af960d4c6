// The FOSSIL calls of the port layer: the speed code function 00h gets.
#include <gtest/gtest.h>

#include "comm/fossil_interface.h"
#include "support/test_pc.h"

namespace {

struct SpeedCase {
  std::uint32_t baud;
  std::uint8_t al;
};

TEST(FossilInterfaceTest, SpeedCodesCarryTheWordFormatAndFallBackTo19200OrPastAWordTo38400) {
  const SpeedCase cases[] = {
      {300, 0x43},
      {1200, 0x83},
      {2400, 0xA3},
      {4800, 0xC3},
      {9600, 0xE3},
      {19200, 0x03},
      {38400, 0x03},
      {600, 0x03},
      {0, 0x03},
      {57600, 0x03},
      {65535, 0x03},
      // Past a word: the fastest code function 00h has, 38400's.
      {65536, 0x23},
      {115200, 0x23},
      {230400, 0x23},
      {4294967295u, 0x23},
  };
  for (const SpeedCase& c : cases) EXPECT_EQ(fossil_speed_code(c.baud), c.al) << c.baud;
}

TEST(FossilInterfaceTest, SetSpeedSendsTheCodeInAlOnTheCurrentPort) {
  TestPc pc;
  fossil_use_port(2);
  fossil_set_speed(2400);
  fossil_set_speed(38400);
  fossil_use_port(0);
  EXPECT_EQ(pc.fossil.calls, (std::vector<std::string>{"00 dx=2 al=163", "00 dx=2 al=3"}));
}

}  // namespace
