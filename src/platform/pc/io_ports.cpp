#include "platform/pc/io_ports.h"

#include "platform/host/host_line.h"

// --- memory line ---

int MemoryLine::read_byte() {
  if (in_count_ == 0) return -1;
  std::uint8_t b = in_[in_head_];
  in_head_ = (in_head_ + 1) % kCapacity;
  --in_count_;
  return b;
}

void MemoryLine::write_byte(std::uint8_t ch) {
  if (sent_count_ < kCapacity) sent_[sent_count_++] = ch;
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

namespace {

// --- the host's lines ---

// COMn's host line, opened on first use and only tried once, so that a line
// that is not there (or a TCP peer that refuses) costs nothing afterwards.
class HostUartLine : public UartLine {
 public:
  // Not explicit: the table below is written as a list of port numbers.
  HostUartLine(int port) : port_(port) {}
  bool carrier() override { return line().carrier(); }
  bool data_ready() override { return line().data_ready(); }
  int read_byte() override { return line().read_byte(); }
  void write_byte(std::uint8_t ch) override { line().write_byte(ch); }
  void set_speed(unsigned long baud) override { line().set_speed(baud); }

 private:
  HostLine& line() {
    if (!tried_) {
      tried_ = true;
      line_.open(port_);
    }
    return line_;
  }
  int port_;
  bool tried_ = false;
  HostLine line_;
};

HostUartLine host_lines[4] = {1, 2, 3, 4};
IoPorts host_machine;
IoPorts* current = nullptr;

// --- 8250 ---

enum UartRegister { kRbrThr = 0, kIerReg = 1, kIirReg = 2, kLcrReg = 3, kMcrReg = 4, kLsrReg = 5,
                    kMsrReg = 6, kScrReg = 7 };
constexpr std::uint8_t kDlab = 0x80;
constexpr std::uint8_t kOut2 = 0x08;
constexpr std::uint8_t kIerTransmitter = 0x02;
constexpr std::uint8_t kNothingPending = 0x01;

// The interrupt identification by priority, as IIR shows it.
std::uint8_t identify(const Uart8250& u) {
  if ((u.ier & 0x04) && u.line_errors) return 0x06;
  if ((u.ier & 0x01) && u.data_ready) return 0x04;
  if ((u.ier & kIerTransmitter) && !u.thr_full && u.thre_raised) return 0x02;
  if ((u.ier & 0x08) && u.msr_deltas) return 0x00;
  return kNothingPending;
}

bool drives_irq(const Uart8250& u) {
  return (u.mcr & kOut2) && identify(u) != kNothingPending;
}

// The line side moves: carrier changes, a byte into a free RBR, THR onto a
// line that takes it.
void step_line(Uart8250& u) {
  if (u.line != nullptr) {
    bool dcd = u.line->carrier();
    if (dcd != u.dcd) {
      u.dcd = dcd;
      u.msr_deltas |= 0x08;
    }
    if (!u.data_ready && u.line->data_ready()) {
      int b = u.line->read_byte();
      if (b >= 0) {
        u.rbr = static_cast<std::uint8_t>(b);
        u.data_ready = true;
      }
    }
  }
  if (u.thr_full && (u.line == nullptr || u.line->can_send())) {
    if (u.line != nullptr) u.line->write_byte(u.thr);
    u.thr_full = false;
    u.thre_raised = true;
  }
}

void touch(Uart8250& u) {
  if (u.touched) return;
  u.touched = true;
  // The carrier already there when the program first looks is no change.
  if (u.line != nullptr) u.dcd = u.line->carrier();
}

std::uint8_t uart_read_register(Uart8250& u, int reg) {
  bool dlab = u.lcr & kDlab;
  switch (reg) {
    case kRbrThr:
      if (dlab) return u.dll;
      u.data_ready = false;
      return u.rbr;
    case kIerReg: return dlab ? u.dlm : u.ier;
    case kIirReg: {
      std::uint8_t id = identify(u);
      if (id == 0x02) u.thre_raised = false;
      return static_cast<std::uint8_t>(id | u.fifo_bits);
    }
    case kLcrReg: return u.lcr;
    case kMcrReg: return u.mcr;
    case kLsrReg: {
      std::uint8_t v = static_cast<std::uint8_t>((u.data_ready ? 0x01 : 0) | u.line_errors |
                                                 (u.thr_full ? 0 : 0x60));
      u.line_errors = 0;
      return v;
    }
    case kMsrReg: {
      // CTS and DSR: a modem is there whenever a line is.
      std::uint8_t v = static_cast<std::uint8_t>(u.msr_deltas | (u.line ? 0x30 : 0) |
                                                 (u.dcd ? 0x80 : 0));
      u.msr_deltas = 0;
      return v;
    }
    default: return u.scr;
  }
}

void set_line_speed_from_divisor(Uart8250& u) {
  unsigned divisor = static_cast<unsigned>(u.dlm << 8 | u.dll);
  u.divisor_written = false;
  if (divisor != 0 && u.line != nullptr) u.line->set_speed(115200UL / divisor);
}

void uart_write_register(Uart8250& u, int reg, std::uint8_t v) {
  bool dlab = u.lcr & kDlab;
  switch (reg) {
    case kRbrThr:
      if (dlab) {
        u.dll = v;
        u.divisor_written = true;
      } else {
        u.thr = v;
        u.thr_full = true;
        u.thre_raised = false;
      }
      break;
    case kIerReg:
      if (dlab) {
        u.dlm = v;
        u.divisor_written = true;
      } else {
        bool rising = (v & kIerTransmitter) && !(u.ier & kIerTransmitter);
        u.ier = v & 0x0F;
        if (rising && !u.thr_full) u.thre_raised = true;
      }
      break;
    case kLcrReg:
      if ((u.lcr & kDlab) && !(v & kDlab) && u.divisor_written) set_line_speed_from_divisor(u);
      u.lcr = v;
      break;
    case kMcrReg: u.mcr = v & 0x1F; break;
    case kScrReg: u.scr = v; break;
    default: break;  // FCR of a 16550, LSR and MSR factory tests: an 8250 ignores them
  }
}

// --- 8259 ---

constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint16_t kPicData = 0x21;

void end_of_interrupt(Pic8259& pic, int level) {
  if (level >= 0) pic.isr = static_cast<std::uint8_t>(pic.isr & ~(1u << level));
}

int highest_in_service(const Pic8259& pic) {
  for (int i = 0; i < 8; ++i)
    if (pic.isr & (1u << i)) return i;
  return -1;
}

void pic_command(Pic8259& pic, std::uint8_t v) {
  if (v & 0x10) return;  // ICW1: the BIOS's initialisation stays as it is
  if (v & 0x08) {        // OCW3: choose what port 20h reads
    if (v & 0x02) pic.read_isr = v & 0x01;
    return;
  }
  switch (v & 0xE0) {  // OCW2
    case 0x20: end_of_interrupt(pic, highest_in_service(pic)); break;
    case 0x60: end_of_interrupt(pic, v & 0x07); break;
    default: break;
  }
}

// The request the 8259 would hand to the CPU now: the highest unmasked one
// above every level in service; -1 for none.
int next_request(const Pic8259& pic) {
  for (int i = 0; i < 8; ++i) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << i);
    if (pic.isr & bit) return -1;
    if ((pic.irr & bit) && !(pic.imr & bit)) return i;
  }
  return -1;
}

// --- the machine ---

Uart8250* uart_at(IoPorts& m, std::uint16_t port, int& reg) {
  for (Uart8250& u : m.uarts) {
    if (port >= u.base && port < u.base + 8) {
      reg = port - u.base;
      return &u;
    }
  }
  return nullptr;
}

// Lines moved, IRQ inputs sampled; a rising edge latches a request.
void settle(IoPorts& m) {
  std::uint8_t levels = 0;
  for (Uart8250& u : m.uarts) {
    if (!u.touched) continue;
    step_line(u);
    if (drives_irq(u)) levels = static_cast<std::uint8_t>(levels | (1u << u.irq));
  }
  m.pic.irr = static_cast<std::uint8_t>(m.pic.irr | (levels & ~m.pic.levels));
  m.pic.levels = levels;
}

void deliver(IoPorts& m) {
  while (m.interrupt_flag) {
    int irq = next_request(m.pic);
    if (irq < 0) return;
    std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
    m.pic.irr = static_cast<std::uint8_t>(m.pic.irr & ~bit);
    m.pic.isr = static_cast<std::uint8_t>(m.pic.isr | bit);
    InterruptHandler handler = m.vectors[8 + irq];
    m.interrupt_flag = false;
    if (handler != nullptr)
      handler();
    else
      end_of_interrupt(m.pic, irq);  // the BIOS's default handler only acknowledges
    m.interrupt_flag = true;
    settle(m);
  }
}

}  // namespace

IoPorts& io_ports() {
  if (current == nullptr) {
    for (int i = 0; i < 4; ++i) host_machine.uarts[i].line = &host_lines[i];
    current = &host_machine;
  }
  return *current;
}

void install_io_ports(IoPorts* machine) { current = machine; }

void attach_line(IoPorts& machine, int com_port, UartLine* line) {
  if (com_port >= 1 && com_port <= 4) machine.uarts[com_port - 1].line = line;
}

std::uint8_t inb(std::uint16_t port) {
  IoPorts& m = io_ports();
  int reg = 0;
  Uart8250* u = uart_at(m, port, reg);
  std::uint8_t v = 0xFF;
  if (u != nullptr) {
    touch(*u);
    settle(m);
    v = uart_read_register(*u, reg);
  } else if (port == kPicCommand) {
    v = m.pic.read_isr ? m.pic.isr : m.pic.irr;
  } else if (port == kPicData) {
    v = m.pic.imr;
  }
  settle(m);
  deliver(m);
  return v;
}

void outb(std::uint16_t port, std::uint8_t value) {
  IoPorts& m = io_ports();
  int reg = 0;
  Uart8250* u = uart_at(m, port, reg);
  if (u != nullptr) {
    touch(*u);
    settle(m);
    uart_write_register(*u, reg, value);
  } else if (port == kPicCommand) {
    pic_command(m.pic, value);
  } else if (port == kPicData) {
    m.pic.imr = value;
  }
  settle(m);
  deliver(m);
}

void disable_interrupts() { io_ports().interrupt_flag = false; }

void enable_interrupts() {
  IoPorts& m = io_ports();
  m.interrupt_flag = true;
  settle(m);
  deliver(m);
}

bool interrupts_enabled() { return io_ports().interrupt_flag; }

InterruptHandler get_vector(std::uint8_t n) { return io_ports().vectors[n]; }

void set_vector(std::uint8_t n, InterruptHandler handler) { io_ports().vectors[n] = handler; }

void io_ports_idle() {
  IoPorts& m = io_ports();
  for (Uart8250& u : m.uarts)
    if (u.touched && u.line != nullptr) u.line->idle();
  settle(m);
  deliver(m);
}
