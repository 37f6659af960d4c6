// The FOSSIL interface: interrupt 14h with the function in AH and the port
// (0 for COM1) in DX, as the resident serial drivers of the PC serve it.
#pragma once

#include <cstdint>

constexpr std::uint8_t kFossilSetSpeed = 0x00;  // AL: speed code in bits 7-5, word format below
constexpr std::uint8_t kFossilTransmit = 0x01;  // AL: the byte; waits until it is taken
constexpr std::uint8_t kFossilReceive = 0x02;   // AL: the byte; waits for one
constexpr std::uint8_t kFossilStatus = 0x03;
constexpr std::uint8_t kFossilInit = 0x04;
constexpr std::uint8_t kFossilDeinit = 0x05;
constexpr std::uint8_t kFossilFlush = 0x08;  // returns once output is gone

// Init answers it in AX when the driver serves the port.
constexpr std::uint16_t kFossilSignature = 0x1954;
// BX after init: the highest function a revision 5 driver serves.
constexpr std::uint16_t kFossilHighestFunction = 0x1B;

// The speeds of function 00h by the code in AL bits 7-5.
constexpr unsigned long kFossilSpeeds[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
constexpr int kFossilSpeedShift = 5;
// The code of a speed in that table; -1 for a speed it has not.
constexpr int fossil_speed_index(unsigned long baud) {
  for (int code = 0; code < 8; ++code)
    if (kFossilSpeeds[code] == baud) return code;
  return -1;
}

// AL bits 4-0 of function 00h: 8 data bits, no parity, 1 stop bit.
constexpr std::uint8_t kFossilWord8N1 = 0x03;

// Status (03h) in AX, and the line status that transmit returns: data ready
// in AH bit 0, the transmitter's empty bits 5 and 6 in AH, carrier detect in
// AL bit 7; AL bit 3 is set by every driver.
constexpr std::uint16_t kFossilDataReady = 0x0100;
constexpr std::uint16_t kFossilTransmitterEmpty = 0x6000;
constexpr std::uint16_t kFossilCarrier = 0x0080;
constexpr std::uint16_t kFossilAlwaysSet = 0x0008;

constexpr std::uint16_t fossil_line_status(bool data_ready, bool carrier) {
  return static_cast<std::uint16_t>(kFossilTransmitterEmpty | (data_ready ? kFossilDataReady : 0) |
                                    (carrier ? kFossilCarrier : 0) | kFossilAlwaysSet);
}

// Receive's answer when no byte came (the line dropped): AH bit 7, time-out.
constexpr std::uint16_t kFossilTimedOut = 0x8000;
