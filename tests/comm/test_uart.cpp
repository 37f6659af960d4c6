// The internal UART driver over the 8250/8259 models with memory lines
// behind COM1 and COM3, and the port layer's internal path on top of it.
#include <gtest/gtest.h>

#include <string>

#include "comm/port.h"
#include "comm/uart.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/uart_registers.h"
#include "support/memory_line.h"

namespace {

// The table of bases is indexed by port number, so COM1 is entry 1, while the model's uarts array
// counts from 0.
constexpr std::uint16_t kCom1 = UART_BASES[1];
// Bit 4 of the 8259's mask register; a set bit keeps IRQ 4 from the processor.
constexpr std::uint8_t kIrq4Bit = 0x10;

// These do nothing because only their addresses matter: the tests compare them with the vectors to
// see whether the driver has hooked or restored a line.
void previous_irq4_handler() {}
void previous_irq3_handler() {}

// Runs through the 90 characters from '!' to 'z' and starts over, so neighbouring bytes differ and
// a lost or doubled one shows. Index 2047 gives 'd' (2047 % 90 = 67), index 2048 gives 'e'.
std::string bytes_from(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>('!' + i % 90);
  return s;
}

// Sets up a machine with lines on COM1 and COM3, which share IRQ 4. The old handlers go into the
// vectors before the driver starts, at 8 plus the IRQ number: 0x0C for IRQ 4, 0x0B for IRQ 3.
class UartTest : public ::testing::Test {
 protected:
  UartTest() {
    attach_line(machine_, 1, &com1_);
    attach_line(machine_, 3, &com3_);
    machine_.vectors[0x0C] = previous_irq4_handler;
    machine_.vectors[0x0B] = previous_irq3_handler;
    install_io_ports(&machine_);
    uart_startup();
  }
  // The ports are closed while the machine is still installed, because closing puts back vectors
  // and registers through it.
  ~UartTest() override {
    uart_close_all();
    install_io_ports(nullptr);
  }

  // Opens with the ring sizes the tests count on: 2048 bytes for receiving, 256 for sending. A
  // failed ASSERT_TRUE leaves only this helper, not the test that called it.
  static void open_on_line(std::uint8_t port) {
    ASSERT_TRUE(uart_open(port, 2048, 256));
    uart_set_line(port, 2400, 8, 'N', 1);
  }
  // The loop goes by the status flag and not by the byte read, because uart_read gives 0 for an
  // empty ring and 0 can also be data.
  static std::string read_all(std::uint8_t port) {
    std::string s;
    while (!(uart_port_state(port).status & RX_EMPTY)) s += static_cast<char>(uart_read(port));
    return s;
  }
  bool irq4_masked() const { return machine_.pic.imr & kIrq4Bit; }
  std::uint8_t com1_ier() const { return machine_.uarts[0].ier; }

  IoPorts machine_;
  MemoryLine com1_, com3_;
};

TEST_F(UartTest, ReceiveRingHoldsExactlyItsSizeAndDropsWhatComesAfter) {
  open_on_line(1);
  const std::string arriving = bytes_from(2049);
  // The bytes reach the ring only when the interrupt handler runs, which the idle call gives it
  // the chance to do.
  com1_.receive(arriving);
  io_ports_idle();

  const UartPort& p = uart_port_state(1);
  EXPECT_TRUE(p.status & RX_FULL);
  EXPECT_EQ(uart_rx_free(1), 0);
  EXPECT_FALSE(com1_.data_ready());        // the 2049th was taken from the UART and lost
  // The write position moves on before a byte is stored, so the first lands in slot 1 and the
  // 2048th wraps round to slot 0. Had the 2049th overwritten anything, these two checks or the
  // read below would show it.
  EXPECT_EQ(p.rx_buffer[1], arriving[0]);  // after a purge the first byte goes to slot 1
  EXPECT_EQ(p.rx_buffer[0], arriving[2047]);

  EXPECT_EQ(uart_read(1), static_cast<std::uint8_t>(arriving[0]));
  EXPECT_FALSE(p.status & RX_FULL);
  EXPECT_EQ(uart_rx_free(1), 1);
  EXPECT_EQ(read_all(1), arriving.substr(1, 2047));
  EXPECT_EQ(uart_read(1), 0);
  EXPECT_EQ(uart_rx_free(1), 2048);
}

TEST_F(UartTest, WriteIntoAFullTransmitRingWaitsUntilTheHandlerSendsAByte) {
  open_on_line(1);
  com1_.send_credit = 0;  // stalled: the first byte stays in THR
  // Each idle pass lets a single byte leave, so the number of passes tells how long a write
  // waited.
  com1_.credit_per_idle = 1;
  // 258 bytes are one for THR, 256 for the ring and one more that has to wait.
  const std::string out = bytes_from(258);
  for (int i = 0; i < 257; ++i) uart_write(1, static_cast<std::uint8_t>(out[i]));
  EXPECT_TRUE(uart_port_state(1).status & TX_FULL);  // 256 in the ring, one in THR
  EXPECT_EQ(com1_.idle_passes, 0u);             // none of these had to wait
  EXPECT_EQ(com1_.sent(), "");

  uart_write(1, static_cast<std::uint8_t>(out[257]));
  EXPECT_EQ(com1_.idle_passes, 1u);
  EXPECT_EQ(com1_.sent(), out.substr(0, 1));
  EXPECT_TRUE(uart_port_state(1).status & TX_FULL);  // the waiting byte took the freed slot

  // A credit of -1 lets the line take bytes without limit.
  com1_.send_credit = -1;
  uart_drain(1);
  EXPECT_EQ(com1_.sent(), out);
  // Bit 1 of IER enables the transmitter-empty interrupt, which is of no use once there is nothing
  // left to send.
  EXPECT_EQ(com1_ier() & 0x02, 0);
}

// The 'h' goes straight to THR and "ello" waits in the ring. One byte leaves per idle pass, so
// when the handler has moved the 'o' into THR the ring is empty and "hell" is on the line.
TEST_F(UartTest, DrainReturnsOnceTheLastByteIsInThrAndTheTransmitterInterruptIsOff) {
  open_on_line(1);
  com1_.send_credit = 0;
  com1_.credit_per_idle = 1;
  for (char c : std::string("hello")) uart_write(1, static_cast<std::uint8_t>(c));
  uart_drain(1);
  EXPECT_EQ(com1_.sent(), "hell");
  EXPECT_TRUE(uart_port_state(1).status & TX_EMPTY);
  EXPECT_EQ(com1_ier() & 0x02, 0);
  EXPECT_TRUE(machine_.uarts[0].thr_full);
}

// The 'a' is already in THR, beyond the reach of the purge; 'b' and 'c' are still in the ring and
// are dropped.
TEST_F(UartTest, PurgeOfOutputWhileThrIsBusyLetsThatByteGoAndSwitchesTheTransmitterOff) {
  open_on_line(1);
  com1_.send_credit = 0;
  for (char c : std::string("abc")) uart_write(1, static_cast<std::uint8_t>(c));
  uart_purge(1, 'o');
  EXPECT_TRUE(uart_port_state(1).status & TX_EMPTY);
  EXPECT_EQ(com1_ier() & 0x02, 0x02);  // the purge leaves IER to the handler

  com1_.send_credit = -1;
  // When the 'a' leaves, the transmitter interrupt finds an empty ring, and the handler clears its
  // enable bit.
  io_ports_idle();
  EXPECT_EQ(com1_.sent(), "a");
  EXPECT_EQ(com1_ier() & 0x02, 0);
  uart_write(1, 'd');  // the ring starts afresh
  EXPECT_EQ(com1_.sent(), "ad");
}

TEST_F(UartTest, ReceivedByteRearmsATransmitterInterruptTakenByAPurge) {
  open_on_line(1);
  com1_.send_credit = 0;
  for (char c : std::string("abc")) uart_write(1, static_cast<std::uint8_t>(c));
  com1_.send_credit = -1;
  // THR empties during the purge, whose IIR read takes the interrupt.
  uart_purge(1, 'I');
  // With the interrupt taken, idling alone leaves 'b' and 'c' in the ring. The receive interrupt
  // for 'r' brings the handler in again, and it restarts the sending.
  io_ports_idle();
  EXPECT_EQ(com1_.sent(), "a");
  com1_.receive("r");
  io_ports_idle();
  EXPECT_EQ(com1_.sent(), "abc");
  EXPECT_EQ(uart_read(1), 'r');
}

TEST_F(UartTest, PurgeOfInputEmptiesTheReceiveRingOnly) {
  open_on_line(1);
  com1_.send_credit = 0;
  uart_write(1, 'x');
  uart_write(1, 'y');
  com1_.receive("in");
  io_ports_idle();
  uart_purge(1, 'I');
  EXPECT_EQ(uart_read(1), 0);
  EXPECT_EQ(uart_rx_free(1), 2048);
  com1_.send_credit = -1;
  uart_drain(1);
  EXPECT_EQ(com1_.sent(), "xy");
}

// COM1 and COM3 share the vector at 0x0C, so closing one of them must neither restore the old
// handler nor mask the line while the other is open.
TEST_F(UartTest, PortsSharingIrq4KeepTheHandlerUntilTheLastOneCloses) {
  EXPECT_TRUE(irq4_masked());
  open_on_line(1);
  EXPECT_EQ(get_vector(0x0C), uart_interrupt);
  EXPECT_FALSE(irq4_masked());

  open_on_line(3);  // IRQ 4 carries the handler already: nothing installed
  // If the second open saved the vector again, it would save the driver's own handler, and the
  // last close could not bring the old one back.
  EXPECT_EQ(uart_saved_vector(4), previous_irq4_handler);
  EXPECT_EQ(get_vector(0x0B), previous_irq3_handler);

  uart_close(1);
  EXPECT_EQ(get_vector(0x0C), uart_interrupt);
  EXPECT_FALSE(irq4_masked());
  com3_.receive("3");
  io_ports_idle();
  EXPECT_EQ(uart_read(3), '3');  // COM3 is still served

  uart_close(3);
  EXPECT_EQ(get_vector(0x0C), previous_irq4_handler);
  EXPECT_TRUE(irq4_masked());

  open_on_line(1);  // a close and an open install it again
  EXPECT_EQ(get_vector(0x0C), uart_interrupt);
  EXPECT_FALSE(irq4_masked());
  EXPECT_EQ(uart_saved_vector(4), previous_irq4_handler);
}

TEST_F(UartTest, OneHandlerServesBothPortsOfTheLineBeforeASingleEoi) {
  open_on_line(1);
  open_on_line(3);
  // With interrupts off both ports raise their requests before the handler can run, so one entry
  // finds both waiting.
  disable_interrupts();
  com1_.receive("one");
  com3_.receive("three");
  io_ports_idle();
  enable_interrupts();
  EXPECT_EQ(read_all(1), "one");
  EXPECT_EQ(read_all(3), "three");
  // No in-service bit may remain: without the EOI the 8259 would hold back further interrupts on
  // this line and those of lower priority.
  EXPECT_EQ(machine_.pic.isr, 0);
  EXPECT_TRUE(interrupts_enabled());
}

TEST_F(UartTest, CloseRestoresIerKeepsDtrAndGivesTheRingsBack) {
  outb(kCom1 + kUartIer, 0x05);  // what an earlier program left in IER
  open_on_line(1);
  // 0x0D covers received data, line status and modem status. The transmitter bit, 0x02, is left
  // out of the comparison.
  EXPECT_EQ(com1_ier() & 0x0D, 0x0D);
  uart_close(1);
  EXPECT_EQ(com1_ier(), 0x05);
  EXPECT_EQ(machine_.uarts[0].mcr, 0x0B);  // DTR and RTS stay raised: no hang-up
  EXPECT_FALSE(uart_is_open(1));
  EXPECT_EQ(uart_port_state(1).rx_buffer, nullptr);
  EXPECT_EQ(uart_port_state(1).tx_buffer, nullptr);
}

struct DivisorCase {
  std::uint32_t baud;
  std::uint16_t divisor;
};

// The divisor is 115200 over the speed, rounded to the nearest, with the speed held between 50 and
// 115200. So 110 gives 1047.3, thus 1047, and 0 counts as 50 and gives 2304.
TEST_F(UartTest, SetLineProgramsTheDivisorForTheClampedSpeed) {
  const DivisorCase cases[] = {
      {300, 384},  {1200, 96},  {2400, 48},  {9600, 12}, {19200, 6},
      {38400, 3},  {57600, 2},  {115200, 1}, {0, 2304},  {49, 2304},
      {230400, 1}, {110, 1047}, {134, 860},  {76800, 2}};  // 859.7 and a half: rounded
  ASSERT_TRUE(uart_open(1, 2048, 256));
  for (const DivisorCase& c : cases) {
    uart_set_line(1, c.baud, 8, 'N', 1);
    const Uart8250& u = machine_.uarts[0];
    EXPECT_EQ(u.dlm << 8 | u.dll, c.divisor) << c.baud;
    // The model's speed is the whole part of the division, so it can differ from the one asked
    // for: 134 gets divisor 860 and runs at 133.
    EXPECT_EQ(com1_.speed, 115200u / c.divisor) << c.baud;
    // 0x03 is 8N1 with bit 7 clear. Left set, that bit would keep the divisor latches in place of
    // the data and IER registers.
    EXPECT_EQ(u.lcr, 0x03) << c.baud;
    EXPECT_EQ(u.mcr, 0x0B) << c.baud;
  }
}

struct LineCase {
  std::uint8_t data_bits;
  char parity;
  std::uint8_t stop_bits;
  std::uint8_t lcr;
};

TEST_F(UartTest, SetLineWordFormat) {
  // In LCR the low two bits hold data bits less 5, 0x04 is two stop bits, 0x08 turns parity on,
  // and 0x10 and 0x20 choose its kind. So 7, 'O', 2 is 0x02 + 0x04 + 0x08 = 0x0E. The last two
  // cases show that values out of range fall back to 8, none and 1.
  const LineCase cases[] = {
      {.data_bits = 8, .parity = 'N', .stop_bits = 1, .lcr = 0x03},
      {.data_bits = 8, .parity = 'e', .stop_bits = 1, .lcr = 0x1B},
      {.data_bits = 8, .parity = 'E', .stop_bits = 1, .lcr = 0x1B},
      {.data_bits = 7, .parity = 'O', .stop_bits = 2, .lcr = 0x0E},
      {.data_bits = 5, .parity = 'm', .stop_bits = 1, .lcr = 0x28},
      {.data_bits = 6, .parity = 'S', .stop_bits = 1, .lcr = 0x39},
      {.data_bits = 9, .parity = 'N', .stop_bits = 1, .lcr = 0x03},
      {.data_bits = 4, .parity = 'X', .stop_bits = 3, .lcr = 0x03},
  };
  ASSERT_TRUE(uart_open(1, 2048, 256));
  for (const LineCase& c : cases) {
    uart_set_line(1, 2400, c.data_bits, c.parity, c.stop_bits);
    EXPECT_EQ(machine_.uarts[0].lcr, c.lcr) << int(c.data_bits) << c.parity << int(c.stop_bits);
  }
}

TEST_F(UartTest, SetLineEmptiesBothRings) {
  open_on_line(1);
  com1_.send_credit = 0;
  uart_write(1, 'a');
  uart_write(1, 'b');
  com1_.receive("r");
  io_ports_idle();
  uart_set_line(1, 9600, 8, 'N', 1);
  // Both bits are compared, since a plain truth test would pass with only one ring empty.
  EXPECT_EQ(uart_port_state(1).status & (RX_EMPTY | TX_EMPTY), RX_EMPTY | TX_EMPTY);
  com1_.send_credit = -1;
  io_ports_idle();
  EXPECT_EQ(com1_.sent(), "a");  // only the byte already in THR
}

struct CarrierCase {
  std::uint8_t port;
  bool line_carrier;
  bool carrier;
};

TEST_F(UartTest, CarrierComesFromTheUartWhetherOrNotThePortIsOpen) {
  // Port 2 has no line attached, and 0 and 5 are no ports, so these read as no carrier even while
  // the lines have one. Port 3 stays closed in both passes.
  const CarrierCase cases[] = {
      {1, true, true},  {1, false, false}, {3, true, true},
      {2, true, false}, {0, true, false},  {5, true, false},
  };
  for (bool opened : {false, true}) {
    if (opened) open_on_line(1);
    for (const CarrierCase& c : cases) {
      com1_.carrier_on = com3_.carrier_on = c.line_carrier;
      EXPECT_EQ(uart_carrier(c.port), c.carrier) << int(c.port) << " open " << opened;
    }
  }
}

TEST_F(UartTest, OperationsOnPortsThatAreNotOpenDoNothing) {
  EXPECT_FALSE(uart_open(0, 2048, 256));
  EXPECT_FALSE(uart_open(5, 2048, 256));
  EXPECT_EQ(get_vector(0x0C), previous_irq4_handler);
  uart_write(1, 'x');
  uart_set_line(1, 2400, 8, 'N', 1);
  uart_purge(1, 'B');
  uart_drain(1);
  EXPECT_EQ(uart_read(1), 0);
  // A closed port has no room at all, unlike an open one with an empty ring, which reports 2048.
  EXPECT_EQ(uart_rx_free(1), 0);
  EXPECT_EQ(com1_.sent(), "");
  // MCR still at 0 shows that setting the line touched no register of the closed port.
  EXPECT_EQ(machine_.uarts[0].mcr, 0);

  open_on_line(1);
  EXPECT_FALSE(uart_open(1, 2048, 256));  // already open
}

TEST_F(UartTest, FifoBitsLeftInIirDoNotStallTheHandler) {
  // A 16550 with its FIFOs on reports them in the top two bits of IIR. The handler has to look
  // past them to find the cause of the interrupt.
  machine_.uarts[0].fifo_bits = 0xC0;
  open_on_line(1);
  com1_.receive("fifo");
  io_ports_idle();
  EXPECT_EQ(read_all(1), "fifo");
  uart_write(1, '!');
  EXPECT_EQ(com1_.sent(), "!");
}

TEST_F(UartTest, EveryOperationLeavesInterruptsEnabled) {
  open_on_line(1);
  EXPECT_TRUE(interrupts_enabled());
  uart_write(1, 'w');
  uart_read(1);
  uart_purge(1, 'B');
  EXPECT_TRUE(interrupts_enabled());
  uart_close(1);
  EXPECT_TRUE(interrupts_enabled());
}

// Adds the port layer on top of the driver. The base constructor has run uart_startup by the time
// the internal driver is chosen.
class UartPortLayerTest : public UartTest {
 protected:
  UartPortLayerTest() {
    port_layer_startup();
    use_internal_driver();
  }
};

TEST_F(UartPortLayerTest, InternalPathCarriesBytesBothWays) {
  open_port(1);
  EXPECT_TRUE(port_layer.port_open_ok);
  set_line_speed(38400);
  EXPECT_EQ(machine_.uarts[0].dll, 3);
  EXPECT_EQ(com1_.speed, 38400u);

  for (char c : std::string("Hello\r\n")) send_byte(static_cast<std::uint8_t>(c));
  drain_output();
  EXPECT_EQ(com1_.sent(), "Hello\r\n");

  // The 1 makes sure that the 0 expected below was written by receive_byte.
  std::uint8_t ch = 1;
  receive_byte(ch);
  EXPECT_EQ(ch, 0);
  EXPECT_FALSE(input_waiting());
  com1_.receive("y\r");
  EXPECT_TRUE(has_carrier());  // the carrier check is where the key wait meets the UART
  EXPECT_TRUE(input_waiting());
  receive_byte(ch);
  EXPECT_EQ(ch, 'y');
  receive_byte(ch);
  EXPECT_EQ(ch, '\r');
  EXPECT_FALSE(input_waiting());

  com1_.carrier_on = false;
  EXPECT_FALSE(has_carrier());

  close_port();
  EXPECT_FALSE(uart_is_open(1));
  EXPECT_EQ(get_vector(0x0C), previous_irq4_handler);
  EXPECT_TRUE(irq4_masked());
}

// Today's lines run at 115200: the whole speed reaches the 8250, divisor 1.
TEST_F(UartPortLayerTest, LineSpeedsPastAWordReachTheDivisorWhole) {
  // The two latch bytes together make the divisor: 300 needs 384, which is 0x0180, and 0 needs
  // 2304, which is 0x0900. 49664 is 115200 less 65536, so a speed cut to a word would get divisor
  // 2 instead of 1.
  struct Case {
    std::uint32_t baud;
    int dll, dlm;
    unsigned long line;
  } cases[] = {
      {115200, 1, 0, 115200}, {57600, 2, 0, 57600},
      {460800, 1, 0, 115200}, {49664, 2, 0, 57600},  // what 115200 kept in a word used to program
      {300, 0x80, 1, 300},    {0, 0x00, 9, 50},
  };
  open_port(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    set_line_speed(c.baud);
    EXPECT_EQ(machine_.uarts[0].dll, c.dll);
    EXPECT_EQ(machine_.uarts[0].dlm, c.dlm);
    EXPECT_EQ(com1_.speed, c.line);
  }
}

// A ring filled to its last slot has its read and write positions at the same place, just like an
// empty one, so the status must tell them apart.
TEST_F(UartPortLayerTest, FullReceiveRingCountsAsInputWaiting) {
  open_port(1);
  set_line_speed(2400);
  com1_.receive(bytes_from(2048));
  io_ports_idle();
  EXPECT_EQ(uart_rx_free(1), 0);
  EXPECT_TRUE(input_waiting());
  std::uint8_t ch = 0;
  receive_byte(ch);
  EXPECT_EQ(ch, '!');
}

TEST_F(UartPortLayerTest, OpenAfterCloseWorksAgainAsAroundADropToTheShell) {
  open_port(1);
  set_line_speed(2400);
  close_port();
  open_port(1);
  EXPECT_TRUE(port_layer.port_open_ok);
  EXPECT_EQ(get_vector(0x0C), uart_interrupt);
  send_byte('k');  // the line speed is not set again; MCR kept OUT2 raised
  EXPECT_EQ(com1_.sent(), "k");
  com1_.receive("z");
  // Called for its port access, not its answer: that is where the waiting interrupt is delivered
  // and the 'z' gets into the ring.
  has_carrier();
  std::uint8_t ch = 0;
  receive_byte(ch);
  EXPECT_EQ(ch, 'z');
}

TEST_F(UartPortLayerTest, PortOutsideOneToFourOpensNothingAndReadsAsNoCarrier) {
  // The calls after a failed open must find no port to work on, and the vectors checked at the end
  // must be as they were.
  open_port(5);
  EXPECT_FALSE(port_layer.port_open_ok);
  send_byte('x');
  std::uint8_t ch = 1;
  receive_byte(ch);
  EXPECT_EQ(ch, 0);
  EXPECT_FALSE(input_waiting());
  EXPECT_FALSE(has_carrier());
  drain_output();
  close_port();
  EXPECT_EQ(get_vector(0x0C), previous_irq4_handler);
  EXPECT_EQ(get_vector(0x0B), previous_irq3_handler);
}

}  // namespace
