// The 8259 interrupt controller model: the master controller of the PC, as
// the BIOS programs it.
//
// Principles of operation:
// - Requests are edge triggered, as the PC BIOS sets the controller up: a
//   rising IRQ input latches a request in IRR; an input left high asks for
//   nothing more until it has gone low and risen again.
// - A request is held while IMR masks its line or an equal or higher level
//   (a lower IRQ number) is in service. Acknowledging one moves it from IRR
//   to ISR; a non-specific EOI (20h written to 20h) ends the highest level in
//   service, a specific EOI the level it names.
// - Initialisation words (ICW1 on) are ignored: the BIOS's set-up stays.
//   OCW3 chooses whether port 20h reads IRR or ISR.
#pragma once

#include <cstdint>

struct Pic8259 {
  // As the BIOS leaves it: timer, keyboard, cascade and floppy unmasked;
  // IRQ 3, 4, 5 and 7 masked until a driver takes them.
  std::uint8_t imr = 0xB8;
  std::uint8_t irr = 0;
  std::uint8_t isr = 0;
  std::uint8_t levels = 0;  // the IRQ inputs as last seen, for edge detection
  bool read_isr = false;    // OCW3: port 20h reads ISR instead of IRR
};

// Port 20h or 21h as a program reads or writes it.
std::uint8_t pic8259_read(const Pic8259& pic, std::uint16_t port);
void pic8259_write(Pic8259& pic, std::uint16_t port, std::uint8_t value);
// The IRQ inputs now, one bit a line; a rising edge latches a request.
void pic8259_sample(Pic8259& pic, std::uint8_t levels);
// Hands the request the CPU would take now to service: its IRQ, or -1 for
// none.
int pic8259_acknowledge(Pic8259& pic);
// Ends the level in service (the BIOS's default handler does this alone).
void pic8259_end_of_interrupt(Pic8259& pic, int irq);
