#include "comm/uart.h"

#include <cmath>
#include <new>

#include "platform/pc/pic_registers.h"
#include "platform/pc/runtime.h"
#include "platform/pc/uart_registers.h"

namespace {

// Indexed by port number 1..4; slot 0 is unused.
UartPort uart_ports[UART_PORT_COUNT + 1];
// The IER found by the most recent uart_open, one value for the driver.
std::uint8_t saved_ier = 0;
// Indexed by IRQ number; the vectors found before the handler went in.
InterruptHandler saved_vectors[5] = {};

// Received data, receiver line status and modem status; the transmitter's
// interrupt waits until there is something to send.
constexpr std::uint8_t kIerAtOpen = kIerReceived | kIerLineStatus | kIerModemStatus;
// OUT2 lets the UART's interrupt through to the 8259.
constexpr std::uint8_t kMcrOnLine = kMcrDtr | kMcrRts | kMcrOut2;

bool valid(std::uint8_t port) { return port >= 1 && port <= UART_PORT_COUNT; }
bool is_open_port(std::uint8_t port) { return valid(port) && uart_ports[port].is_open; }

std::uint8_t reg_in(std::uint8_t port, std::uint16_t reg) { return inb(UART_BASES[port] + reg); }
void reg_out(std::uint8_t port, std::uint16_t reg, std::uint8_t v) {
  outb(UART_BASES[port] + reg, v);
}

// Reads that leave no stale condition pending.
void discard_msr_lsr_rbr_iir(std::uint8_t port) {
  reg_in(port, kUartMsr);
  reg_in(port, kUartLsr);
  reg_in(port, kUartRbr);
  reg_in(port, kUartIir);
}

// One status byte holds the flags of both rings, and this read-modify-write is not atomic. On an
// open port the main line must have interrupts disabled here, or a flag the handler changes in
// between is lost.
void set_flags(volatile std::uint8_t& status, std::uint8_t bits) {
  status = static_cast<std::uint8_t>(status | bits);
}
void clear_flags(volatile std::uint8_t& status, std::uint8_t bits) {
  status = static_cast<std::uint8_t>(status & ~bits);
}

// One ring's view of a port's fields: both rings follow the same rules.
struct Ring {
  std::uint8_t* buffer;
  std::uint16_t size;
  std::uint16_t& in;
  std::uint16_t& out;
  volatile std::uint8_t& status;
  std::uint8_t empty, full;
};

Ring rx_ring(UartPort& p) {
  return {p.rx_buffer, p.rx_size, p.rx_in, p.rx_out, p.status, RX_EMPTY, RX_FULL};
}
Ring tx_ring(UartPort& p) {
  return {p.tx_buffer, p.tx_size, p.tx_in, p.tx_out, p.status, TX_EMPTY, TX_FULL};
}

// Compare-and-reset wrapping: no division on the interrupt path.
void step_index(std::uint16_t& i, std::uint16_t size) {
  ++i;
  if (i >= size) i = 0;
}

// Equal indexes mean either empty or full, and the flags tell which, so no slot is sacrificed.
// With size 4 and both indexes at 0, four puts fill slots 1, 2, 3 and 0; in meets out again and
// full is set. The ring must not be full on entry, since another put would overwrite the oldest
// byte.
void ring_put(Ring r, std::uint8_t ch) {
  step_index(r.in, r.size);
  r.buffer[r.in] = ch;
  clear_flags(r.status, r.empty);
  if (r.in == r.out) set_flags(r.status, r.full);
}

std::uint8_t ring_take(Ring r) {
  step_index(r.out, r.size);
  std::uint8_t ch = r.buffer[r.out];
  clear_flags(r.status, r.full);
  if (r.out == r.in) set_flags(r.status, r.empty);
  return ch;
}

void ring_reset(Ring r) {
  r.in = r.out = 0;
  clear_flags(r.status, r.full);
  set_flags(r.status, r.empty);
}

// A set bit in the mask register blocks its line, so IRQ 4 is bit 0x10; the other lines keep their
// state. Callers hold interrupts off across the read and the write.
void set_irq_mask(std::uint8_t irq, bool masked) {
  std::uint8_t imr = inb(kPicData);
  std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
  outb(kPicData, static_cast<std::uint8_t>(masked ? imr | bit : imr & ~bit));
  inb(kPicData);  // the read-back lets the controller settle before going on
}

void give_back_rings(UartPort& p) {
  delete[] p.rx_buffer;
  delete[] p.tx_buffer;
  p.rx_buffer = p.tx_buffer = nullptr;
}

// --- the handler's events ---

// The transmitter interrupt stays on while there is something to send.
void reevaluate_transmitter(std::uint8_t port) {
  reg_in(port, kUartMsr);
  std::uint8_t ier = reg_in(port, kUartIer);
  bool idle = uart_ports[port].status & TX_EMPTY;
  reg_out(port, kUartIer,
          static_cast<std::uint8_t>(idle ? ier & ~kIerTransmitter : ier | kIerTransmitter));
}

// Turning IER bit 1 off and on again makes an 8250 raise THR empty anew, so a
// transmitter interrupt lost behind a receive event is not lost for good.
void rearm_transmitter(std::uint8_t port) {
  std::uint8_t ier = reg_in(port, kUartIer);
  reg_out(port, kUartIer, static_cast<std::uint8_t>(ier & ~kIerTransmitter));
  reg_out(port, kUartIer, ier);
}

void on_modem_status(std::uint8_t port) { reevaluate_transmitter(port); }

void on_transmitter_empty(std::uint8_t port) {
  UartPort& p = uart_ports[port];
  if (!(p.status & TX_EMPTY)) reg_out(port, kUartThr, ring_take(tx_ring(p)));
  clear_flags(p.status, TX_FULL);
  reevaluate_transmitter(port);
}

void on_received_data(std::uint8_t port) {
  UartPort& p = uart_ports[port];
  // RBR is read even when the ring is full, because the read is what clears the event; otherwise
  // the handler's scan would meet it again without end.
  std::uint8_t ch = reg_in(port, kUartRbr);
  if (!(p.status & RX_FULL)) ring_put(rx_ring(p), ch);  // a full ring loses the byte
  rearm_transmitter(port);
}

void on_line_status(std::uint8_t port) {
  reg_in(port, kUartLsr);  // reading clears the error; nothing else is done about it
  rearm_transmitter(port);
}

// By IIR bits 2-1: modem status 0, THR empty 2, received data 4, line status 6.
using EventHandler = void (*)(std::uint8_t port);
constexpr EventHandler kEvents[4] = {on_modem_status, on_transmitter_empty, on_received_data,
                                     on_line_status};

// --- line control ---

struct ParityBits {
  char letter;
  std::uint8_t bits;
};
constexpr ParityBits kParity[] = {{'N', 0x00},
                                  {'O', kLcrParityOdd},
                                  {'E', kLcrParityEven},
                                  {'M', kLcrParityMark},
                                  {'S', kLcrParitySpace}};

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::uint8_t parity_bits(char letter) {
  for (const ParityBits& p : kParity)
    if (p.letter == upper(letter)) return p.bits;
  return 0x00;
}

std::uint8_t word_length_bits(std::uint8_t data_bits) {
  return (data_bits >= 5 && data_bits <= 8) ? static_cast<std::uint8_t>(data_bits - 5) : 3;
}

std::uint16_t divisor_for(std::uint32_t baud) {
  if (baud < 50) baud = 50;
  if (baud > 115200) baud = 115200;
  // 2304 is the divisor for 50 baud: 9600 gives 2304 / 192 = 12, and 115200 gives 1. The lower
  // clamp also keeps a baud of 0 from dividing by zero.
  return static_cast<std::uint16_t>(std::lround(2304.0 / (baud / 50.0)));
}

}  // namespace

// Resets the driver's memory alone and writes no UART, 8259 or vector, so ports opened earlier
// must be closed first. Null ring pointers pass through delete[] harmlessly.
void uart_startup() {
  for (UartPort& p : uart_ports) {
    give_back_rings(p);
    p.is_open = false;
    p.rx_size = p.tx_size = 0;
    p.rx_in = p.rx_out = p.tx_in = p.tx_out = 0;
    p.status = RX_EMPTY | TX_EMPTY;
  }
  saved_ier = 0;
  for (InterruptHandler& v : saved_vectors) v = nullptr;
}

bool uart_open(std::uint8_t port, std::uint16_t rx_size, std::uint16_t tx_size) {
  if (!valid(port) || uart_ports[port].is_open) return false;
  UartPort& p = uart_ports[port];
  p.rx_size = rx_size;
  p.tx_size = tx_size;
  // At least one byte each, so that a ring of size 0 still has its slot 0.
  p.rx_buffer = new (std::nothrow) std::uint8_t[rx_size ? rx_size : 1];
  p.tx_buffer = new (std::nothrow) std::uint8_t[tx_size ? tx_size : 1];
  if (p.rx_buffer == nullptr || p.tx_buffer == nullptr) {
    give_back_rings(p);
    runtime_error(kHeapOverflow, "UART rings");
  }
  ring_reset(rx_ring(p));
  ring_reset(tx_ring(p));

  // Interrupts stay off until is_open is set: the handler skips a closed port, so an event
  // arriving earlier would go unserved.
  disable_interrupts();
  saved_ier = reg_in(port, kUartIer);
  reg_out(port, kUartIer, kIerAtOpen);
  discard_msr_lsr_rbr_iir(port);
  std::uint8_t irq = UART_IRQS[port];
  std::uint8_t vector = static_cast<std::uint8_t>(kIrqVectorBase + irq);
  // Ports can share an IRQ. Saving the vector a second time would record uart_interrupt as its own
  // predecessor, and the last close would then reinstall the handler instead of the earlier
  // vector.
  if (get_vector(vector) != uart_interrupt) {
    saved_vectors[irq] = get_vector(vector);
    set_vector(vector, uart_interrupt);
    set_irq_mask(irq, false);
  }
  p.is_open = true;
  enable_interrupts();
  return true;
}

void uart_close(std::uint8_t port) {
  if (!is_open_port(port)) return;
  UartPort& p = uart_ports[port];
  disable_interrupts();
  reg_out(port, kUartIer, saved_ier);
  p.is_open = false;
  std::uint8_t irq = UART_IRQS[port];
  bool shared = false;
  for (std::uint8_t other = 1; other <= UART_PORT_COUNT; ++other)
    if (other != port && uart_ports[other].is_open && UART_IRQS[other] == irq) shared = true;
  if (!shared) {
    set_irq_mask(irq, true);
    set_vector(static_cast<std::uint8_t>(kIrqVectorBase + irq), saved_vectors[irq]);
  }
  discard_msr_lsr_rbr_iir(port);
  give_back_rings(p);
  enable_interrupts();
}

void uart_close_all() {
  for (std::uint8_t port = 1; port <= UART_PORT_COUNT; ++port) uart_close(port);
}

bool uart_is_open(std::uint8_t port) { return is_open_port(port); }

void uart_set_line(std::uint8_t port, std::uint32_t baud, std::uint8_t data_bits, char parity,
                   std::uint8_t stop_bits) {
  if (!is_open_port(port)) return;
  disable_interrupts();
  std::uint16_t divisor = divisor_for(baud);
  std::uint8_t lcr =
      static_cast<std::uint8_t>(parity_bits(parity) | (stop_bits == 2 ? kLcrTwoStopBits : 0x00) |
                                word_length_bits(data_bits));
  reg_in(port, kUartLsr);
  reg_in(port, kUartRbr);
  reg_out(port, kUartLcr, lcr);
  // While DLAB is set, the addresses of RBR/THR and IER lead to the divisor latch. The handler
  // must not run in this stretch, or it would touch the divisor in place of data and interrupt
  // enables.
  reg_out(port, kUartLcr, static_cast<std::uint8_t>(reg_in(port, kUartLcr) | kLcrDlab));
  reg_out(port, kUartDll, static_cast<std::uint8_t>(divisor & 0xFF));
  reg_out(port, kUartDlm, static_cast<std::uint8_t>(divisor >> 8));
  reg_out(port, kUartLcr, static_cast<std::uint8_t>(reg_in(port, kUartLcr) & ~kLcrDlab));
  discard_msr_lsr_rbr_iir(port);
  reg_out(port, kUartMcr, kMcrOnLine);
  // uart_purge enables interrupts on its way out, so it has to follow the last register write.
  uart_purge(port, 'B');
  enable_interrupts();
}

void uart_purge(std::uint8_t port, char which) {
  if (!is_open_port(port)) return;
  UartPort& p = uart_ports[port];
  char w = upper(which);
  disable_interrupts();
  if (w == 'I' || w == 'B') {
    ring_reset(rx_ring(p));
    discard_msr_lsr_rbr_iir(port);
  }
  if (w == 'O' || w == 'B') {
    // IER stays: the handler switches the transmitter off at its next event.
    ring_reset(tx_ring(p));
    reg_in(port, kUartIir);
    reg_in(port, kUartMsr);
    reg_in(port, kUartLsr);
  }
  enable_interrupts();
}

std::uint16_t uart_rx_free(std::uint8_t port) {
  if (!is_open_port(port)) return 0;
  const UartPort& p = uart_ports[port];
  if (p.status & RX_FULL) return 0;
  // Full was ruled out above, so equal indexes here mean an empty ring. With size 100, in 30 and
  // out 10 hold 20 bytes and leave 80; with in wrapped to 5 and out at 95, 10 bytes are held and
  // the difference, 90, is itself the free space.
  if (p.rx_in >= p.rx_out) return static_cast<std::uint16_t>(p.rx_size - (p.rx_in - p.rx_out));
  return static_cast<std::uint16_t>(p.rx_out - p.rx_in);
}

void uart_drain(std::uint8_t port) {
  if (!is_open_port(port)) return;
  // The ring counts as empty once its last byte is in THR, so that byte may still be going out
  // when this returns.
  while (!(uart_ports[port].status & TX_EMPTY) || (reg_in(port, kUartIer) & kIerTransmitter))
    io_ports_idle();
}

bool uart_carrier(std::uint8_t port) { return valid(port) && (reg_in(port, kUartMsr) & kMsrDcd); }

std::uint8_t uart_read(std::uint8_t port) {
  if (!is_open_port(port)) return 0;
  UartPort& p = uart_ports[port];
  disable_interrupts();
  std::uint8_t ch = (p.status & RX_EMPTY) ? 0 : ring_take(rx_ring(p));
  enable_interrupts();
  return ch;
}

void uart_write(std::uint8_t port, std::uint8_t ch) {
  if (!is_open_port(port)) return;
  UartPort& p = uart_ports[port];
  while (p.status & TX_FULL) io_ports_idle();
  // The wait above runs with interrupts on, because the handler is what makes room. The byte is
  // queued before the transmitter interrupt is enabled, so the handler finds something to send.
  disable_interrupts();
  ring_put(tx_ring(p), ch);
  // With THR empty the UART raises its transmitter interrupt at once.
  reg_out(port, kUartIer, static_cast<std::uint8_t>(reg_in(port, kUartIer) | kIerTransmitter));
  enable_interrupts();
}

void uart_interrupt() {
  bool pending = true;
  // Each event served restarts the scan, and the loop ends after a full pass finds none. Otherwise
  // a port could hold the edge-triggered IRQ line raised, and no new edge would reach the 8259.
  while (pending) {
    pending = false;
    for (std::uint8_t port = 1; port <= UART_PORT_COUNT && !pending; ++port) {
      if (!uart_ports[port].is_open) continue;
      std::uint8_t iir = reg_in(port, kUartIir);
      if (iir & kIirNonePending) continue;
      kEvents[(iir & kIirEventBits) >> 1](port);
      pending = true;  // start again at port 1
    }
  }
  outb(kPicCommand, kPicNonSpecificEoi);
}

const UartPort& uart_port_state(std::uint8_t port) { return uart_ports[valid(port) ? port : 0]; }

InterruptHandler uart_saved_vector(std::uint8_t irq) {
  return irq < 5 ? saved_vectors[irq] : nullptr;
}
