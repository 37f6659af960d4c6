// The 8250 UART model: one UART's registers and its line side.
//
// Principles of operation:
// - A UART asks for an interrupt when an enabled condition is pending (IER),
//   reports the highest one in IIR (line status 6 > received data 4 > THR
//   empty 2 > modem status 0; bit 0 set when none is), and drives its IRQ
//   line only while OUT2 (MCR bit 3) is raised. Whether the interrupt reaches
//   the CPU is the 8259's and the port space's business (io_ports.h).
// - The THR-empty interrupt is pending while IER bit 1 is set, THR is empty
//   and it has not been taken since THR last emptied: reading IIR while it
//   is the one reported, or writing THR, takes it; THR emptying, or IER bit 1
//   going from 0 to 1 with THR empty, raises it again (the 8250's behaviour
//   that drivers rely on to "re-arm" the transmitter).
// - The transmitter holds one byte: the shift register is folded into THR.
//   THR empties when the line takes the byte. Received bytes wait on the
//   line until RBR is free, so the model never overruns.
// - Bytes arrive at the line's pace once a divisor is set: the next byte
//   reaches RBR only when a character time (start bit, word, parity and stop
//   bits at 115200 / divisor) has passed since the last, on the clock the
//   line side keeps. A program that looks late gets what came meanwhile, but
//   at most kReceiveBurst bytes at once: its late looks keep the line's
//   speed, and bytes that waited on the host never arrive at memory speed.
//   A byte held back is announced to the line side (hold_until), so a
//   program's wait can end when it is due.
// - The line side is a UartLine, looked at only when the port space steps
//   the UART. A UART without one has no cable: no carrier, nothing received,
//   bytes sent are lost. MSR's DCD follows the line's carrier; the divisor,
//   once DLAB is cleared after it was written, sets the line's speed
//   (115200 / divisor). The word format in LCR and DTR/RTS in MCR are kept
//   in the registers only; loopback (MCR bit 4) is not modelled.
#pragma once

#include <cstdint>

// The line side of one UART.
class UartLine {
 public:
  virtual ~UartLine() = default;
  virtual bool carrier() = 0;
  virtual bool data_ready() = 0;
  virtual int read_byte() = 0;  // -1 when nothing is waiting
  virtual void write_byte(std::uint8_t ch) = 0;
  virtual void set_speed(unsigned long baud) = 0;
  // False while the line holds the transmitter off (a stalled line).
  virtual bool can_send() { return true; }
  // The program is waiting for the line (io_ports_idle).
  virtual void idle() {}
  // The line's clock in nanoseconds, which paces the received bytes; 0 for
  // a line that keeps no time, whose bytes come as fast as they are taken.
  virtual std::uint64_t now_ns() { return 0; }
  // The next received byte is held until now_ns() reaches due_ns.
  virtual void hold_until(std::uint64_t due_ns) { (void)due_ns; }
};

// The most received bytes that a program looking late gets at once.
constexpr unsigned kReceiveBurst = 16;

struct Uart8250 {
  std::uint16_t base;
  std::uint8_t irq;
  UartLine* line = nullptr;  // nullptr: no cable
  bool touched = false;      // the program has accessed a register

  std::uint8_t rbr = 0;
  bool data_ready = false;
  std::uint8_t thr = 0;
  bool thr_full = false;
  bool thre_raised = false;  // THR-empty interrupt not yet taken
  std::uint8_t ier = 0, lcr = 0, mcr = 0, scr = 0;
  std::uint8_t dll = 0, dlm = 0;
  bool divisor_written = false;
  std::uint64_t char_ns = 0;     // one received character's time; 0: unpaced
  std::uint64_t next_rx_ns = 0;  // when the next byte may reach RBR
  std::uint8_t line_errors = 0;  // LSR bits 1-4, cleared by reading LSR
  std::uint8_t msr_deltas = 0;   // MSR bits 0-3, cleared by reading MSR
  bool dcd = false;
  // IIR bits 7-6 as a 16550 shows them with its FIFO left enabled by an
  // earlier program; 0 for an 8250.
  std::uint8_t fifo_bits = 0;
};

// The first access of the program: the carrier already there then is no
// change. Later calls do nothing.
void uart8250_touch(Uart8250& u);
// The line side moves: a carrier change, a byte into a free RBR, THR onto a
// line that takes it.
void uart8250_step(Uart8250& u);
// True while the UART holds its IRQ line up.
bool uart8250_drives_irq(const Uart8250& u);
// Register reg (0-7 from the base) as a program reads or writes it, with
// the side effects the 8250 has (IIR takes the THR-empty interrupt, LSR and
// MSR clear what they report, and so on).
std::uint8_t uart8250_read(Uart8250& u, int reg);
void uart8250_write(Uart8250& u, int reg, std::uint8_t value);
