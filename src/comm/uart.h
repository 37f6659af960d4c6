// The internal UART driver: interrupt driven, for up to four 8250/16450
// UARTs at the PC's standard addresses, with a receive and a transmit ring
// per port. The handler fills the receive ring and empties the transmit
// ring; the main line does the opposite. No flow control of any kind.
//
// Every operation checks its port first (1..4, and open where it needs the
// rings) and does nothing, answering false or 0, when the check fails.
// uart_carrier is the one that works on a port that is not open.
//
// Choices of this driver:
// - The rings are new at open, so they are purged there: the first byte of
//   either ring goes to slot 1 whatever happened before a close.
// - A 16550 whose FIFO an earlier program left enabled shows IIR values with
//   bits 7-6 (and for a receive time-out bit 3) set. The handler identifies
//   the event by IIR's low three bits, so such a value is served as the
//   8250 event it stands for instead of being met again on every scan.
// - Sizes are honoured as given; a ring of size 0 wraps to slot 0 at once.
#pragma once

#include <cstdint>

#include "platform/pc/io_ports.h"
#include "platform/pc/uart_registers.h"

enum UartStatus : std::uint8_t {
  RX_EMPTY = 0x01,
  RX_FULL = 0x02,
  TX_EMPTY = 0x04,
  TX_FULL = 0x08,
};

struct UartPort {
  bool is_open;
  std::uint8_t* rx_buffer;
  std::uint8_t* tx_buffer;
  std::uint16_t rx_size, tx_size;
  std::uint16_t rx_in, tx_in;    // slot last written by the producer
  std::uint16_t rx_out, tx_out;  // slot last read by the consumer
  // UartStatus bits; the handler changes them under the waiting main line.
  volatile std::uint8_t status;
};

// A port's rings and status as the driver keeps them, to look at; a port
// out of 1..4 shows an unused slot, closed and empty.
const UartPort& uart_port_state(std::uint8_t port);
// The vector that IRQ 3 or 4 held before the handler went in; nullptr when
// none was saved.
InterruptHandler uart_saved_vector(std::uint8_t irq);

// Unit start-up: every port closed, no rings, both rings of each port empty,
// no saved vectors.
void uart_startup();

// Takes the rings from the heap (a shortage stops the program with the heap
// overflow run-time error before the UART is touched), enables the receive,
// line status and modem status interrupts, and puts the handler on the
// port's IRQ unless that line carries it already.
bool uart_open(std::uint8_t port, std::uint16_t rx_size, std::uint16_t tx_size);
// IER back as found; the IRQ line masked and its vector restored once no
// other open port uses it. MCR is left alone, so DTR stays up: no hang-up.
void uart_close(std::uint8_t port);
void uart_close_all();
bool uart_is_open(std::uint8_t port);

// Speed (clamped to 50..115200), word format, DTR+RTS+OUT2; empties both rings.
void uart_set_line(std::uint8_t port, std::uint32_t baud, std::uint8_t data_bits, char parity,
                   std::uint8_t stop_bits);
// which: 'I' receive ring, 'O' transmit ring, 'B' both; either case. A byte
// already in THR still goes out.
void uart_purge(std::uint8_t port, char which);
// Free bytes of the receive ring; 0 when it is full or the port is not open.
std::uint16_t uart_rx_free(std::uint8_t port);
// Returns once the transmit ring is empty and the transmitter interrupt off.
void uart_drain(std::uint8_t port);
// MSR's carrier detect, straight from the UART.
bool uart_carrier(std::uint8_t port);
// The oldest received byte; 0 when the ring is empty.
std::uint8_t uart_read(std::uint8_t port);
// Queues ch, waiting while the transmit ring is full (no time-out).
void uart_write(std::uint8_t port, std::uint8_t ch);

// The handler on IRQ 3 and 4: serves every pending event of every open port,
// then ends the interrupt at the 8259. Never called by the program.
void uart_interrupt();
