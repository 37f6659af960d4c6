/*
 * Routes port reads and writes to the UART or 8259 model behind the address and carries the
 * resulting interrupts to their handlers. An access ends with settle, which steps the touched
 * UARTs and passes their IRQ levels to the 8259, and then deliver, which runs handlers while the
 * interrupt flag is set. State lives in the machine that current points to, so installing another
 * one switches ports, vectors and flag together.
 */
#include "platform/pc/io_ports.h"

#include "platform/pc/pic_registers.h"

namespace {

IoPorts own_machine;
IoPorts* current = &own_machine;

Uart8250* uart_at(IoPorts& m, std::uint16_t port, int& reg) {
  for (Uart8250& u : m.uarts) {
    if (port >= u.base && port < u.base + kUartRegisters) {
      reg = port - u.base;
      return &u;
    }
  }
  return nullptr;
}

bool is_pic_port(std::uint16_t port) { return port == kPicCommand || port == kPicData; }

// Lines moved, IRQ inputs sampled.
void settle(IoPorts& m) {
  std::uint8_t levels = 0;
  for (Uart8250& u : m.uarts) {
    if (!u.touched) continue;
    uart8250_step(u);
    // Levels are ORed, so UARTs with the same IRQ share one input: irq 4 sets 10h, whichever of
    // them drives it.
    if (uart8250_drives_irq(u)) levels = static_cast<std::uint8_t>(levels | (1u << u.irq));
  }
  pic8259_sample(m.pic, levels);
}

void deliver(IoPorts& m) {
  while (m.interrupt_flag) {
    int irq = pic8259_acknowledge(m.pic);
    if (irq < 0) return;
    InterruptHandler handler = m.vectors[kIrqVectorBase + irq];
    // While this is clear, port accesses inside the handler reach deliver but leave its loop at
    // once, so handlers don't nest unless one enables interrupts itself.
    m.interrupt_flag = false;
    if (handler != nullptr)
      handler();
    else
      pic8259_end_of_interrupt(m.pic, irq);
    m.interrupt_flag = true;
    // The handler may have changed the lines, so they are sampled again before the next request is
    // sought.
    settle(m);
  }
}

}  // namespace

IoPorts& io_ports() { return *current; }

void install_io_ports(IoPorts* machine) { current = machine != nullptr ? machine : &own_machine; }

void attach_line(IoPorts& machine, int com_port, UartLine* line) {
  if (com_port >= 1 && com_port <= UART_PORT_COUNT) machine.uarts[com_port - 1].line = line;
}

std::uint8_t inb(std::uint16_t port) {
  IoPorts& m = io_ports();
  int reg = 0;
  Uart8250* u = uart_at(m, port, reg);
  std::uint8_t v = 0xFF;
  if (u != nullptr) {
    uart8250_touch(*u);
    settle(m);
    // Read before deliver runs, so a handler's own port accesses cannot change the value returned.
    v = uart8250_read(*u, reg);
  } else if (is_pic_port(port)) {
    v = pic8259_read(m.pic, port);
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
    uart8250_touch(*u);
    settle(m);
    uart8250_write(*u, reg, value);
  } else if (is_pic_port(port)) {
    pic8259_write(m.pic, port, value);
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
