// The port layer over both serial drivers: the FOSSIL driver over its memory
// double, and the internal UART driver on the modelled 8250s with memory
// lines behind COM1 and COM2. What the door sees through the layer must not
// depend on the driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "comm/port.h"
#include "comm/uart.h"
#include "platform/pc/io_ports.h"
#include "support/memory_line.h"
#include "support/test_pc.h"

namespace {

std::string every_byte_value() {
  std::string s;
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

class PortLayerTest : public DoorTest, public ::testing::WithParamInterface<PortDriver> {
 protected:
  PortLayerTest() {
    attach_line(machine_, 1, &com_[0]);
    attach_line(machine_, 2, &com_[1]);
    install_io_ports(&machine_);
    uart_startup();
    if (GetParam() == PortDriver::Fossil)
      use_fossil_driver();
    else
      use_internal_driver();
  }
  ~PortLayerTest() override {
    uart_close_all();
    install_io_ports(nullptr);
  }

  bool fossil() const { return GetParam() == PortDriver::Fossil; }

  // The caller's end of port 1 or 2. The FOSSIL double has one line for
  // every port; the port it was asked for shows in its calls.
  void caller_sends(std::string_view bytes, int port = 1) {
    if (fossil())
      caller_types(bytes);
    else
      com_[port - 1].receive(bytes);
  }
  std::string caller_got(int port = 1) const {
    return fossil() ? pc_.fossil.sent : std::string(com_[port - 1].sent());
  }
  void set_carrier(bool on) {
    pc_.fossil.carrier = on;
    com_[0].carrier_on = com_[1].carrier_on = on;
  }

  // Everything waiting, read as the key wait reads: the carrier first (for
  // the UART that port access delivers what the line brought), then bytes
  // while input is waiting.
  static std::string read_waiting() {
    std::string got;
    if (!has_carrier()) return got;
    while (input_waiting()) {
      std::uint8_t ch = 0;
      receive_byte(ch);
      got.push_back(static_cast<char>(ch));
    }
    return got;
  }

  IoPorts machine_;
  MemoryLine com_[2];
};

TEST_P(PortLayerTest, BytesBothWaysAndTheCarrier) {
  open_port(1);
  EXPECT_TRUE(port_layer.port_open_ok);
  set_line_speed(2400);

  const std::string all = every_byte_value();
  for (char c : all) send_byte(static_cast<std::uint8_t>(c));
  drain_output();
  EXPECT_EQ(caller_got(), all);

  EXPECT_EQ(read_waiting(), "");
  std::uint8_t ch = 1;
  receive_byte(ch);
  EXPECT_EQ(ch, 0);  // nothing waiting reads as 0
  caller_sends(all);
  EXPECT_EQ(read_waiting(), all);
  EXPECT_FALSE(input_waiting());

  EXPECT_TRUE(has_carrier());
  set_carrier(false);
  EXPECT_FALSE(has_carrier());
  set_carrier(true);
  EXPECT_TRUE(has_carrier());
  close_port();
}

TEST_P(PortLayerTest, OpenAfterCloseCarriesOnAsAroundADropToTheShell) {
  open_port(1);
  set_line_speed(9600);
  send_byte('a');
  close_port();
  open_port(1);
  EXPECT_TRUE(port_layer.port_open_ok);
  send_byte('b');
  drain_output();
  EXPECT_EQ(caller_got(), "ab");
  caller_sends("z");
  EXPECT_EQ(read_waiting(), "z");
}

TEST_P(PortLayerTest, SecondPortIsTheOneUsed) {
  open_port(2);
  EXPECT_TRUE(port_layer.port_open_ok);
  EXPECT_EQ(port_layer.port_number, 2);
  set_line_speed(2400);
  send_byte('2');
  drain_output();
  caller_sends("x", 2);
  EXPECT_EQ(read_waiting(), "x");
  EXPECT_EQ(caller_got(2), "2");
  if (fossil()) {
    // FOSSIL ports count from 0.
    const auto& calls = pc_.fossil.calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "04 dx=1"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "00 dx=1 al=163"), calls.end());
  } else {
    EXPECT_TRUE(uart_is_open(2));
    EXPECT_FALSE(uart_is_open(1));
    EXPECT_EQ(com_[0].sent(), "");
  }
}

TEST_P(PortLayerTest, LineSpeeds) {
  struct Case {
    std::uint32_t baud;
    int fossil_code;          // function 00h's AL, 8N1 included
    unsigned long uart_line;  // what the 8250's divisor makes of it
  };
  // 0 is below the slowest an 8250 runs: it gets the slowest. Past a word the
  // speed is kept whole: function 00h gets its fastest code, and the 8250
  // tops out at 115200 with a speed between two divisors on the nearer one
  // (76800: 1.5, so 2).
  const Case kCases[] = {
      {300, 0x43, 300},     {1200, 0x83, 1200},     {2400, 0xA3, 2400},
      {4800, 0xC3, 4800},   {9600, 0xE3, 9600},     {19200, 0x03, 19200},
      {38400, 0x03, 38400}, {57600, 0x03, 57600},   {14400, 0x03, 14400},
      {0, 0x03, 50},        {115200, 0x23, 115200}, {230400, 0x23, 115200},
      {76800, 0x23, 57600}, {65536, 0x23, 57600},   {4294967295u, 0x23, 115200},
  };
  open_port(1);
  for (const Case& c : kCases) {
    pc_.fossil.calls.clear();
    set_line_speed(c.baud);
    if (fossil())
      EXPECT_EQ(pc_.fossil.calls.back(), "00 dx=0 al=" + std::to_string(c.fossil_code)) << c.baud;
    else
      EXPECT_EQ(com_[0].speed, c.uart_line) << c.baud;
  }
}

std::string driver_name(const ::testing::TestParamInfo<PortDriver>& info) {
  return info.param == PortDriver::Fossil ? "Fossil" : "Internal";
}
INSTANTIATE_TEST_SUITE_P(Drivers, PortLayerTest,
                         ::testing::Values(PortDriver::Fossil, PortDriver::Internal), driver_name);

class PortDriverChoiceTest : public DoorTest {
 protected:
  PortDriverChoiceTest() {
    attach_line(machine_, 1, &com1_);
    install_io_ports(&machine_);
    uart_startup();
  }
  ~PortDriverChoiceTest() override {
    uart_close_all();
    install_io_ports(nullptr);
  }
  IoPorts machine_;
  MemoryLine com1_;
};

TEST_F(PortDriverChoiceTest, TheInternalDriverUnlessTheFossilIsChosen) {
  open_port(1);  // after the unit's start-up
  EXPECT_TRUE(uart_is_open(1));
  EXPECT_TRUE(pc_.fossil.calls.empty());
  close_port();
  EXPECT_FALSE(uart_is_open(1));

  use_fossil_driver();
  open_port(1);
  send_byte('f');
  EXPECT_EQ(pc_.fossil.sent, "f");
  EXPECT_FALSE(uart_is_open(1));
  close_port();
  EXPECT_EQ(pc_.fossil.calls.back(), "05 dx=0");
}

TEST_F(PortDriverChoiceTest, FossilWithoutItsSignatureIsAFailedOpen) {
  use_fossil_driver();
  pc_.fossil.present = false;
  open_port(1);
  EXPECT_FALSE(port_layer.port_open_ok);
  pc_.fossil.present = true;
  open_port(1);  // a later open asks again
  EXPECT_TRUE(port_layer.port_open_ok);
}

}  // namespace
