// The 8250 and 8259 models: what IIR reports, when an interrupt reaches a
// handler, and what the line side sees.
#include <gtest/gtest.h>

#include <string>

#include "platform/pc/io_ports.h"
#include "platform/pc/pic_registers.h"
#include "platform/pc/uart_registers.h"
#include "support/memory_line.h"

namespace {

constexpr std::uint16_t kCom1 = UART_BASES[1];
constexpr std::uint16_t kRbr = kCom1 + kUartRbr, kThr = kCom1 + kUartThr, kDll = kCom1 + kUartDll,
                        kDlm = kCom1 + kUartDlm, kIer = kCom1 + kUartIer, kIir = kCom1 + kUartIir,
                        kLcr = kCom1 + kUartLcr, kMcr = kCom1 + kUartMcr, kLsr = kCom1 + kUartLsr,
                        kMsr = kCom1 + kUartMsr;

int handler_runs = 0;
std::uint8_t last_byte = 0;

// Takes the received byte and ends the interrupt, as a minimal driver does.
void receiving_handler() {
  ++handler_runs;
  last_byte = inb(kRbr);
  outb(kPicCommand, kPicNonSpecificEoi);
}

// Ends the interrupt but leaves its cause pending.
void careless_handler() {
  ++handler_runs;
  outb(kPicCommand, kPicNonSpecificEoi);
}

class IoPortsTest : public ::testing::Test {
 protected:
  IoPortsTest() {
    attach_line(machine_, 1, &line_);
    install_io_ports(&machine_);
    handler_runs = 0;
    last_byte = 0;
  }
  ~IoPortsTest() override { install_io_ports(nullptr); }

  // COM1 on IRQ 4 with the received data interrupt enabled and handler h.
  void hook_com1(InterruptHandler h, std::uint8_t mcr = 0x0B) {
    set_vector(0x0C, h);
    outb(kPicData, inb(kPicData) & ~0x10);
    outb(kIer, 0x01);
    outb(kMcr, mcr);
  }

  Uart8250& com1() { return machine_.uarts[0]; }

  IoPorts machine_;
  MemoryLine line_;
};

struct IirCase {
  const char* name;
  std::uint8_t ier;
  std::uint8_t line_errors;
  bool data_ready;
  bool thre_raised;
  std::uint8_t msr_deltas;
  std::uint8_t iir;
};

TEST_F(IoPortsTest, IirReportsTheHighestEnabledCondition) {
  const IirCase cases[] = {
      {.name = "all pending, all enabled",
       .ier = 0x0F,
       .line_errors = 0x10,
       .data_ready = true,
       .thre_raised = true,
       .msr_deltas = 0x08,
       .iir = 0x06},
      {.name = "no line error",
       .ier = 0x0F,
       .line_errors = 0x00,
       .data_ready = true,
       .thre_raised = true,
       .msr_deltas = 0x08,
       .iir = 0x04},
      {.name = "nothing received",
       .ier = 0x0F,
       .line_errors = 0x00,
       .data_ready = false,
       .thre_raised = true,
       .msr_deltas = 0x08,
       .iir = 0x02},
      {.name = "only a modem change",
       .ier = 0x0F,
       .line_errors = 0x00,
       .data_ready = false,
       .thre_raised = false,
       .msr_deltas = 0x01,
       .iir = 0x00},
      {.name = "all pending, none enabled",
       .ier = 0x00,
       .line_errors = 0x10,
       .data_ready = true,
       .thre_raised = true,
       .msr_deltas = 0x08,
       .iir = 0x01},
      {.name = "only modem status enabled",
       .ier = 0x08,
       .line_errors = 0x10,
       .data_ready = true,
       .thre_raised = true,
       .msr_deltas = 0x08,
       .iir = 0x00},
      {.name = "line status enabled, no error",
       .ier = 0x04,
       .line_errors = 0x00,
       .data_ready = true,
       .thre_raised = true,
       .msr_deltas = 0x08,
       .iir = 0x01},
  };
  inb(kLsr);  // the UART is in use from here on
  for (const IirCase& c : cases) {
    com1().ier = c.ier;
    com1().line_errors = c.line_errors;
    com1().data_ready = c.data_ready;
    com1().thre_raised = c.thre_raised;
    com1().msr_deltas = c.msr_deltas;
    EXPECT_EQ(inb(kIir), c.iir) << c.name;
  }
}

TEST_F(IoPortsTest, TransmitterInterruptIsTakenByIirAndRaisedByIerOrAnEmptyingThr) {
  outb(kIer, 0x02);
  EXPECT_EQ(inb(kIir), 0x02);  // IER bit 1 rising with THR empty
  EXPECT_EQ(inb(kIir), 0x01);  // reading IIR took it
  outb(kIer, 0x02);
  EXPECT_EQ(inb(kIir), 0x01);  // bit 1 was already set: nothing new
  outb(kIer, 0x00);
  outb(kIer, 0x02);
  EXPECT_EQ(inb(kIir), 0x02);  // off and on again re-arms it

  line_.send_credit = 0;
  outb(kIer, 0x00);
  outb(kIer, 0x02);
  outb(kThr, 'a');  // writing THR takes it; the stalled line keeps THR full
  EXPECT_EQ(inb(kIir), 0x01);
  EXPECT_EQ(inb(kLsr) & 0x60, 0x00);
  line_.send_credit = -1;
  EXPECT_EQ(inb(kIir), 0x02);  // THR emptied onto the line
  EXPECT_EQ(inb(kLsr) & 0x60, 0x60);
  EXPECT_EQ(line_.sent(), "a");
}

struct GateCase {
  const char* name;
  std::uint8_t mcr;
  bool masked;
  bool interrupts_off;
  int runs;
};

TEST_F(IoPortsTest, AnInterruptReachesTheHandlerOnlyThroughEveryGate) {
  const GateCase cases[] = {
      {.name = "all open", .mcr = 0x0B, .masked = false, .interrupts_off = false, .runs = 1},
      {.name = "OUT2 low", .mcr = 0x03, .masked = false, .interrupts_off = false, .runs = 0},
      {.name = "IRQ 4 masked", .mcr = 0x0B, .masked = true, .interrupts_off = false, .runs = 0},
      {.name = "interrupt flag clear",
       .mcr = 0x0B,
       .masked = false,
       .interrupts_off = true,
       .runs = 0},
  };
  for (const GateCase& c : cases) {
    IoPorts fresh;
    machine_ = fresh;
    attach_line(machine_, 1, &line_);
    handler_runs = 0;
    hook_com1(receiving_handler, c.mcr);
    if (c.masked) outb(kPicData, inb(kPicData) | 0x10);
    if (c.interrupts_off) disable_interrupts();
    line_.receive("x");
    inb(kLsr);
    EXPECT_EQ(handler_runs, c.runs) << c.name;
    enable_interrupts();
    while (line_.data_ready()) line_.read_byte();
  }
}

TEST_F(IoPortsTest, AnInterruptHeldBackByTheFlagArrivesWhenItIsSetAgain) {
  hook_com1(receiving_handler);
  disable_interrupts();
  line_.receive("k");
  inb(kLsr);
  io_ports_idle();
  EXPECT_EQ(handler_runs, 0);
  enable_interrupts();
  EXPECT_EQ(handler_runs, 1);
  EXPECT_EQ(last_byte, 'k');
  EXPECT_TRUE(interrupts_enabled());  // the return from the handler set it again
  EXPECT_EQ(machine_.pic.isr, 0);
}

TEST_F(IoPortsTest, IdleHookDeliversWhatTheLineBrought) {
  hook_com1(receiving_handler);
  line_.receive("z");
  io_ports_idle();
  EXPECT_EQ(handler_runs, 1);
  EXPECT_EQ(last_byte, 'z');
  EXPECT_EQ(line_.idle_passes, 1u);
}

TEST_F(IoPortsTest, EdgeTriggeredLineLeftHighIsNotDeliveredAgain) {
  hook_com1(careless_handler);
  line_.receive("q");
  inb(kLsr);
  EXPECT_EQ(handler_runs, 1);
  io_ports_idle();
  inb(kLsr);
  EXPECT_EQ(handler_runs, 1);  // the cause is still pending, but no new edge came
  EXPECT_EQ(inb(kIir), 0x04);
}

TEST_F(IoPortsTest, AnInterruptInServiceHoldsBackTheSameLevelUntilEoi) {
  hook_com1(receiving_handler);
  machine_.pic.isr = 0x10;  // IRQ 4 in service, no EOI yet
  line_.receive("1");
  inb(kLsr);
  EXPECT_EQ(handler_runs, 0);
  outb(kPicCommand, kPicNonSpecificEoi);
  EXPECT_EQ(handler_runs, 1);
  EXPECT_EQ(last_byte, '1');
}

TEST_F(IoPortsTest, CarrierFollowsTheLineWithADeltaBitOnEachChange) {
  EXPECT_EQ(inb(kMsr), 0xB0);  // carrier there from the start: no change
  line_.carrier_on = false;
  EXPECT_EQ(inb(kMsr), 0x38);  // DCD dropped, delta set
  EXPECT_EQ(inb(kMsr), 0x30);  // reading cleared the delta
  line_.carrier_on = true;
  EXPECT_EQ(inb(kMsr), 0xB8);
}

TEST_F(IoPortsTest, DivisorSetsTheLineSpeedOnceDlabIsCleared) {
  outb(kLcr, 0x83);
  outb(kDll, 0x0C);
  outb(kDlm, 0x00);
  EXPECT_EQ(line_.speed, 0u);
  EXPECT_EQ(inb(kDll), 0x0C);  // DLL while DLAB is set
  outb(kLcr, 0x03);
  EXPECT_EQ(line_.speed, 9600u);
  EXPECT_EQ(inb(kLcr), 0x03);
}

// A line that keeps time hands a byte to RBR once per character time of the
// programmed divisor and word format; a look after a gap gets what came
// meanwhile, at most kReceiveBurst bytes.
struct PaceCase {
  const char* name;
  std::uint8_t lcr;
  std::uint8_t divisor;
  std::uint64_t char_ns;
};

// The bytes RBR hands over now, one after the other, as a polling driver
// takes them.
int take_due_bytes() {
  int n = 0;
  while (inb(kLsr) & 0x01) {
    inb(kRbr);
    ++n;
  }
  return n;
}

TEST_F(IoPortsTest, ReceivedBytesComeAtTheLinesPace) {
  const PaceCase cases[] = {
      {.name = "8N1 at 9600",
       .lcr = 0x03,
       .divisor = 12,
       .char_ns = 10 * 12 * 1000000000ull / 115200},
      {.name = "7E2 at 9600",
       .lcr = 0x1E,
       .divisor = 12,
       .char_ns = 11 * 12 * 1000000000ull / 115200},
      {.name = "8N1 at 115200", .lcr = 0x03, .divisor = 1, .char_ns = 10 * 1000000000ull / 115200},
  };
  const int burst = static_cast<int>(kReceiveBurst);
  for (const PaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    machine_ = IoPorts{};
    line_ = MemoryLine{};
    attach_line(machine_, 1, &line_);
    outb(kLcr, static_cast<std::uint8_t>(c.lcr | 0x80));
    outb(kDll, c.divisor);
    outb(kDlm, 0x00);
    outb(kLcr, c.lcr);
    const std::uint64_t t0 = 5'000'000'000ull;
    line_.clock_ns = t0;
    line_.receive(std::string(200, 'x'));

    // A line quiet until now: one burst, then the next byte a character
    // time on.
    EXPECT_EQ(take_due_bytes(), burst);
    EXPECT_EQ(line_.held_until_ns, t0 + c.char_ns);
    line_.clock_ns = t0 + c.char_ns - 1;
    EXPECT_EQ(take_due_bytes(), 0);
    line_.clock_ns = t0 + c.char_ns;
    EXPECT_EQ(take_due_bytes(), 1);
    // Three character times late: the three bytes that came meanwhile.
    line_.clock_ns = t0 + 4 * c.char_ns;
    EXPECT_EQ(take_due_bytes(), 3);
    EXPECT_EQ(line_.held_until_ns, t0 + 5 * c.char_ns);
    // Long away: one burst again, not all that a real line would have lost.
    line_.clock_ns = t0 + 1000 * c.char_ns;
    EXPECT_EQ(take_due_bytes(), burst);
    EXPECT_EQ(line_.held_until_ns, line_.clock_ns + c.char_ns);
  }
}

// A line that keeps no time, or a UART whose divisor was never set, passes
// every byte at once.
TEST_F(IoPortsTest, UnpacedLinesHandOverEveryByteAtOnce) {
  line_.receive(std::string(100, 'x'));
  line_.clock_ns = 1;
  EXPECT_EQ(take_due_bytes(), 100);
  outb(kLcr, 0x83);
  outb(kDll, 12);
  outb(kLcr, 0x03);
  line_.clock_ns = 0;
  line_.receive(std::string(100, 'x'));
  EXPECT_EQ(take_due_bytes(), 100);
}

TEST_F(IoPortsTest, ReceivedBytesWaitOnTheLineUntilRbrIsRead) {
  line_.receive("ab");
  EXPECT_EQ(inb(kLsr) & 0x01, 0x01);
  EXPECT_EQ(inb(kRbr), 'a');
  EXPECT_EQ(inb(kRbr), 'b');
  EXPECT_EQ(inb(kLsr) & 0x1F, 0x00);  // no overrun, nothing waiting
}

TEST_F(IoPortsTest, PortsWithoutADeviceReadFf) {
  for (std::uint16_t port : {0x60, 0x3F0, 0x2E0, 0x300}) EXPECT_EQ(inb(port), 0xFF) << port;
}

TEST_F(IoPortsTest, UartWithoutACableHasNoCarrierAndLosesWhatItSends) {
  constexpr std::uint16_t kCom2 = UART_BASES[2];
  EXPECT_EQ(inb(kCom2 + kUartMsr) & 0x80, 0);
  outb(kCom2 + kUartThr, 'x');
  EXPECT_EQ(inb(kCom2 + kUartLsr) & 0x60, 0x60);
  EXPECT_EQ(inb(kCom2 + kUartLsr) & 0x01, 0);
}

}  // namespace
