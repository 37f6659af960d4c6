// The 8250 UART as programs see it: the COM ports' bases and IRQs as the PC
// BIOS sets them up, the registers as offsets from a base, and their bits.
#pragma once

#include <cstdint>

// COM1 to COM4, by port number 1 to 4 (slot 0 is unused). COM1 and COM3
// share IRQ 4, COM2 and COM4 share IRQ 3.
constexpr int UART_PORT_COUNT = 4;
constexpr std::uint16_t UART_BASES[UART_PORT_COUNT + 1] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr std::uint8_t UART_IRQS[UART_PORT_COUNT + 1] = {0, 4, 3, 4, 3};
constexpr std::uint16_t kUartRegisters = 8;  // ports from the base

// With LCR's DLAB set, offsets 0 and 1 are the divisor latch instead.
constexpr std::uint16_t kUartRbr = 0, kUartThr = 0, kUartDll = 0;
constexpr std::uint16_t kUartIer = 1, kUartDlm = 1;
constexpr std::uint16_t kUartIir = 2;  // FCR when written, on a 16550
constexpr std::uint16_t kUartLcr = 3, kUartMcr = 4, kUartLsr = 5, kUartMsr = 6, kUartScr = 7;

// The divisor latch counts down from this: speed = kUartClockBaud / divisor.
constexpr unsigned long kUartClockBaud = 115200;

// IER: the conditions that may raise an interrupt.
constexpr std::uint8_t kIerReceived = 0x01, kIerTransmitter = 0x02, kIerLineStatus = 0x04,
                       kIerModemStatus = 0x08;

// IIR: the pending condition of highest priority, in bits 2-1; bit 0 set
// when none is.
constexpr std::uint8_t kIirNonePending = 0x01, kIirLineStatus = 0x06, kIirReceived = 0x04,
                       kIirTransmitter = 0x02, kIirModemStatus = 0x00;
constexpr std::uint8_t kIirEventBits = 0x06;

// LCR: word length (data bits - 5) in bits 1-0, two stop bits, parity in
// bits 5-3, and the divisor latch access bit.
constexpr std::uint8_t kLcrWordLengthBits = 0x03, kLcrTwoStopBits = 0x04, kLcrParityEnable = 0x08;
constexpr std::uint8_t kLcrParityOdd = 0x08, kLcrParityEven = 0x18, kLcrParityMark = 0x28,
                       kLcrParitySpace = 0x38;
constexpr std::uint8_t kLcrDlab = 0x80;

// MCR: OUT2 gates the UART's interrupt through to the 8259.
constexpr std::uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08,
                       kMcrLoopback = 0x10;

// LSR: bits 1-4 are the line errors (overrun, parity, framing, break).
constexpr std::uint8_t kLsrDataReady = 0x01, kLsrErrors = 0x1E, kLsrThrEmpty = 0x20,
                       kLsrTransmitterEmpty = 0x40;

// MSR: bits 0-3 note changes since the last read; bit 3 is carrier's.
constexpr std::uint8_t kMsrDeltaBits = 0x0F, kMsrDeltaDcd = 0x08, kMsrCts = 0x10, kMsrDsr = 0x20,
                       kMsrDcd = 0x80;
