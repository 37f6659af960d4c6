/*
 * Moves bytes between a program's register accesses and a UartLine. uart8250_step does the line's
 * side: it notes carrier changes, fills a free RBR when a byte is due and hands THR to the line.
 * uart8250_read and uart8250_write do the program's side, and both share the fields of Uart8250.
 * The pending interrupt is worked out afresh from those fields each time, not queued.
 * uart8250_touch has to come before the first step, or a carrier already up counts as a change.
 */
#include "platform/pc/uart_8250.h"

#include "platform/pc/uart_registers.h"

namespace {

// The interrupt identification by priority, as IIR shows it.
std::uint8_t identify(const Uart8250& u) {
  if ((u.ier & kIerLineStatus) && u.line_errors) return kIirLineStatus;
  if ((u.ier & kIerReceived) && u.data_ready) return kIirReceived;
  if ((u.ier & kIerTransmitter) && !u.thr_full && u.thre_raised) return kIirTransmitter;
  if ((u.ier & kIerModemStatus) && u.msr_deltas) return kIirModemStatus;
  return kIirNonePending;
}

unsigned divisor(const Uart8250& u) { return static_cast<unsigned>(u.dlm << 8 | u.dll); }

// Start bit, word, parity and stop bits, as LCR sets them.
unsigned bits_per_char(std::uint8_t lcr) {
  // LCR 03h (8 data bits, no parity, one stop bit) gives 1 + 5 + 3 + 0 + 1 = 10 bits.
  return 1 + 5 + (lcr & kLcrWordLengthBits) + ((lcr & kLcrParityEnable) ? 1 : 0) +
         ((lcr & kLcrTwoStopBits) ? 2 : 1);
}

void set_char_time(Uart8250& u) {
  // At 10 bits and divisor 12 this is 1041666 ns. The product needs 64 bits; a zero divisor gives
  // 0, which turns pacing off.
  u.char_ns = std::uint64_t{bits_per_char(u.lcr)} * divisor(u) * 1000000000ull / kUartClockBaud;
}

void set_line_speed_from_divisor(Uart8250& u) {
  u.divisor_written = false;
  if (divisor(u) != 0 && u.line != nullptr) u.line->set_speed(kUartClockBaud / divisor(u));
}

// True when the line's next byte is due; a byte not yet due is announced.
bool receive_due(Uart8250& u) {
  std::uint64_t now = u.char_ns != 0 ? u.line->now_ns() : 0;
  if (now == 0) return true;
  if (now < u.next_rx_ns) {
    u.line->hold_until(u.next_rx_ns);
    return false;
  }
  // A late look may claim at most 15 character times of the past, plus the byte due now. With 1 ms
  // characters, a next byte due at 100 ms and a look at 200 ms, counting restarts at 185 ms, so 16
  // bytes pass before the due time reaches 201 ms. Testing now > burst first keeps the unsigned
  // subtraction from wrapping.
  std::uint64_t burst = u.char_ns * (kReceiveBurst - 1);
  std::uint64_t from = now > burst && now - burst > u.next_rx_ns ? now - burst : u.next_rx_ns;
  u.next_rx_ns = from + u.char_ns;
  return true;
}

}  // namespace

void uart8250_touch(Uart8250& u) {
  if (u.touched) return;
  u.touched = true;
  if (u.line != nullptr) u.dcd = u.line->carrier();
}

void uart8250_step(Uart8250& u) {
  if (u.line != nullptr) {
    bool dcd = u.line->carrier();
    if (dcd != u.dcd) {
      u.dcd = dcd;
      u.msr_deltas |= kMsrDeltaDcd;
    }
    // receive_due must be asked last, because a true answer already books the next character time.
    if (!u.data_ready && u.line->data_ready() && receive_due(u)) {
      int b = u.line->read_byte();
      if (b >= 0) {
        u.rbr = static_cast<std::uint8_t>(b);
        u.data_ready = true;
      }
    }
  }
  // Without a line the byte is dropped, but THR still empties, so a program waiting for it goes
  // on.
  if (u.thr_full && (u.line == nullptr || u.line->can_send())) {
    if (u.line != nullptr) u.line->write_byte(u.thr);
    u.thr_full = false;
    u.thre_raised = true;
  }
}

bool uart8250_drives_irq(const Uart8250& u) {
  return (u.mcr & kMcrOut2) && identify(u) != kIirNonePending;
}

std::uint8_t uart8250_read(Uart8250& u, int reg) {
  bool dlab = u.lcr & kLcrDlab;
  switch (reg) {
    case kUartRbr:
      if (dlab) return u.dll;
      u.data_ready = false;
      return u.rbr;
    case kUartIer: return dlab ? u.dlm : u.ier;
    case kUartIir: {
      std::uint8_t id = identify(u);
      // Taken only when it is the condition reported; behind a higher one it stays pending for a
      // later read.
      if (id == kIirTransmitter) u.thre_raised = false;
      return static_cast<std::uint8_t>(id | u.fifo_bits);
    }
    case kUartLcr: return u.lcr;
    case kUartMcr: return u.mcr;
    case kUartLsr: {
      std::uint8_t v =
          static_cast<std::uint8_t>((u.data_ready ? kLsrDataReady : 0) | u.line_errors |
                                    (u.thr_full ? 0 : kLsrThrEmpty | kLsrTransmitterEmpty));
      u.line_errors = 0;
      return v;
    }
    case kUartMsr: {
      // CTS and DSR: a modem is there whenever a line is.
      std::uint8_t v = static_cast<std::uint8_t>(u.msr_deltas | (u.line ? kMsrCts | kMsrDsr : 0) |
                                                 (u.dcd ? kMsrDcd : 0));
      u.msr_deltas = 0;
      return v;
    }
    default: return u.scr;
  }
}

void uart8250_write(Uart8250& u, int reg, std::uint8_t v) {
  bool dlab = u.lcr & kLcrDlab;
  switch (reg) {
    case kUartThr:
      if (dlab) {
        u.dll = v;
        u.divisor_written = true;
      } else {
        u.thr = v;
        u.thr_full = true;
        u.thre_raised = false;
      }
      break;
    case kUartIer:
      if (dlab) {
        u.dlm = v;
        u.divisor_written = true;
      } else {
        // Compared with the old IER, so this must come before the new value is stored.
        bool rising = (v & kIerTransmitter) && !(u.ier & kIerTransmitter);
        u.ier = v & (kIerReceived | kIerTransmitter | kIerLineStatus | kIerModemStatus);
        if (rising && !u.thr_full) u.thre_raised = true;
      }
      break;
    case kUartLcr:
      // The speed is set once, when DLAB falls, so the line never sees a half-written divisor;
      // divisor 12 gives 9600.
      if ((u.lcr & kLcrDlab) && !(v & kLcrDlab) && u.divisor_written)
        set_line_speed_from_divisor(u);
      u.lcr = v;
      // Needs the new LCR, since the word format is part of the character time.
      set_char_time(u);
      break;
    case kUartMcr: u.mcr = v & (kMcrDtr | kMcrRts | kMcrOut1 | kMcrOut2 | kMcrLoopback); break;
    case kUartScr: u.scr = v; break;
    default: break;  // FCR of a 16550, LSR and MSR factory tests: an 8250 ignores them
  }
}
