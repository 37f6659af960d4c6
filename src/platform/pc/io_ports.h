// The PC's I/O port space as the internal UART driver sees it: four 8250
// UARTs at 3F8h (COM1), 2F8h (COM2), 3E8h (COM3) and 2E8h (COM4), the 8259
// interrupt controller at 20h/21h, the CPU's interrupt flag and the
// interrupt vector table.
//
// Principles of operation:
// - The models raise an interrupt only where a PC would. A UART asks for
//   one when an enabled condition is pending (IER), reports the highest one
//   in IIR (line status 6 > received data 4 > THR empty 2 > modem status 0;
//   bit 0 set when none is), and drives its IRQ line only while OUT2 (MCR
//   bit 3) is raised. The 8259 latches a rising edge on IRQ 3 or 4 (edge
//   triggered, as the PC BIOS programs it), holds it while IMR masks the line
//   or an equal or higher level is in service, and hands it to vector 8 +
//   IRQ once the interrupt flag is set. A non-specific EOI (20h written to
//   20h) ends the highest level in service.
// - Nothing happens behind the program's back: the lines are looked at and
//   pending interrupts delivered only at defined points, namely when the
//   interrupt flag is set again (enable_interrupts), around every port access
//   (inb, outb) and in io_ports_idle(), which the driver's wait loops call.
//   A handler runs with the interrupt flag clear, as after an INT, and the
//   flag is set again when it returns, as after an IRET; so a handler is
//   never entered twice.
// - The THR-empty interrupt is pending while IER bit 1 is set, THR is empty
//   and it has not been taken since THR last emptied: reading IIR while it
//   is the one reported, or writing THR, takes it; THR emptying, or IER bit 1
//   going from 0 to 1 with THR empty, raises it again (the 8250's behaviour
//   that drivers rely on to "re-arm" the transmitter).
// - The transmitter holds one byte: the shift register is folded into THR.
//   THR empties when the line takes the byte. Received bytes wait on the
//   line until RBR is free, so the model never overruns.
// - Each UART's line side is a UartLine. On the host it is the HostLine of
//   the COM port (TINDREL_COMn), opened the first time the program touches
//   that UART's registers and kept for the run: the carrier can then be read
//   before the driver opens the port, and closing the driver's port (which
//   leaves DTR raised) keeps the caller. A line that is not there is a UART
//   with no cable: no carrier, nothing received, bytes sent are lost. MSR's
//   DCD follows the line's carrier; the divisor, once DLAB is cleared after
//   it was written, sets the line's speed (115200 / divisor). The word
//   format in LCR and DTR/RTS in MCR are kept in the registers only; loopback
//   (MCR bit 4) is not modelled.
// - Unused ports read FFh and ignore writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

using InterruptHandler = void (*)();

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
};

// A line in memory: what the caller sends is queued with receive(), what
// reaches the caller collects in sent(). With send_credit at 0 the line is
// stalled; each idle pass adds credit_per_idle bytes of credit.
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

  // Queues bytes from the caller; bytes beyond the capacity are lost.
  void receive(std::string_view bytes);
  std::string_view sent() const {
    return {reinterpret_cast<const char*>(sent_), sent_count_};
  }

  bool carrier_on = true;
  long send_credit = -1;  // bytes the line takes before it stalls; -1: never stalls
  unsigned credit_per_idle = 0;
  unsigned long speed = 0;  // last speed set; 0 before any
  unsigned idle_passes = 0;

 private:
  std::uint8_t in_[kCapacity] = {};
  std::size_t in_head_ = 0, in_count_ = 0;
  std::uint8_t sent_[kCapacity] = {};
  std::size_t sent_count_ = 0;
};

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
  std::uint8_t line_errors = 0;  // LSR bits 1-4, cleared by reading LSR
  std::uint8_t msr_deltas = 0;   // MSR bits 0-3, cleared by reading MSR
  bool dcd = false;
  // IIR bits 7-6 as a 16550 shows them with its FIFO left enabled by an
  // earlier program; 0 for an 8250.
  std::uint8_t fifo_bits = 0;
};

struct Pic8259 {
  // As the BIOS leaves it: timer, keyboard, cascade and floppy unmasked;
  // IRQ 3, 4, 5 and 7 masked until a driver takes them.
  std::uint8_t imr = 0xB8;
  std::uint8_t irr = 0;
  std::uint8_t isr = 0;
  std::uint8_t levels = 0;  // the IRQ inputs as last seen, for edge detection
  bool read_isr = false;    // OCW3: port 20h reads ISR instead of IRR
};

struct IoPorts {
  Uart8250 uarts[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};
  Pic8259 pic;
  bool interrupt_flag = true;
  InterruptHandler vectors[256] = {};
};

// The port space in use: the host's (its UARTs on the host lines) unless a
// test has installed its own. install_io_ports(nullptr) goes back to the host's.
IoPorts& io_ports();
void install_io_ports(IoPorts* machine);
// Puts a line behind COM port 1-4 of a machine.
void attach_line(IoPorts& machine, int com_port, UartLine* line);

std::uint8_t inb(std::uint16_t port);
void outb(std::uint16_t port, std::uint8_t value);
void disable_interrupts();
void enable_interrupts();
bool interrupts_enabled();
InterruptHandler get_vector(std::uint8_t n);
void set_vector(std::uint8_t n, InterruptHandler handler);

// A pass of a wait loop: the lines get their idle turn, then whatever they
// brought is delivered (when the interrupt flag is set).
void io_ports_idle();
