// The PC's I/O port space as the internal UART driver sees it: four 8250
// UARTs at 3F8h (COM1), 2F8h (COM2), 3E8h (COM3) and 2E8h (COM4), the 8259
// interrupt controller at 20h/21h, the CPU's interrupt flag and the
// interrupt vector table.
//
// Principles of operation:
// - The models (uart_8250.h, pic_8259.h) raise an interrupt only where a PC
//   would; this space carries a UART's IRQ line to the 8259 and the 8259's
//   request to the handler in vector 8 + IRQ once the interrupt flag is set.
// - Nothing happens behind the program's back: the lines are looked at and
//   pending interrupts delivered only at defined points, namely when the
//   interrupt flag is set again (enable_interrupts), around every port access
//   (inb, outb) and in io_ports_idle(), which the driver's wait loops call.
//   A handler runs with the interrupt flag clear, as after an INT, and the
//   flag is set again when it returns, as after an IRET; so a handler is
//   never entered twice. A request with no handler in its vector is only
//   acknowledged, as the BIOS's default handler does.
// - A UART's lines are looked at only once the program has touched one of
//   its registers. The machine's start-up puts the lines behind the UARTs
//   (attach_line): on the host, COMn's line as TINDREL_COMn names it. A UART
//   with nothing attached is one with no cable.
// - Unused ports read FFh and ignore writes.
#pragma once

#include <cstdint>

#include "platform/pc/pic_8259.h"
#include "platform/pc/uart_8250.h"
#include "platform/pc/uart_registers.h"

using InterruptHandler = void (*)();

struct IoPorts {
  Uart8250 uarts[UART_PORT_COUNT] = {{UART_BASES[1], UART_IRQS[1]},
                                     {UART_BASES[2], UART_IRQS[2]},
                                     {UART_BASES[3], UART_IRQS[3]},
                                     {UART_BASES[4], UART_IRQS[4]}};
  Pic8259 pic;
  bool interrupt_flag = true;
  InterruptHandler vectors[256] = {};
};

// The port space in use: the machine's own (the one its start-up puts the
// lines on) unless a test has installed its own. install_io_ports(nullptr)
// goes back to the machine's own.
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
