// The 8259 interrupt controller as programs see it, and where its requests
// land in the vector table.
#pragma once

#include <cstdint>

// Writes to 20h are ICW1, OCW2 or OCW3; reads give IRR or ISR (as OCW3 chose).
// 21h is the mask register (IMR), a set bit masking that IRQ.
constexpr std::uint16_t kPicCommand = 0x20, kPicData = 0x21;

constexpr std::uint8_t kPicIcw1 = 0x10;              // bit 4: an initialisation starts
constexpr std::uint8_t kPicOcw3 = 0x08;              // bit 3 (bit 4 clear): OCW3
constexpr std::uint8_t kPicOcw3ReadRegister = 0x02;  // with bit 0: ISR (1) or IRR (0) at 20h
constexpr std::uint8_t kPicOcw2Kind = 0xE0;          // OCW2's command bits
constexpr std::uint8_t kPicNonSpecificEoi = 0x20;    // ends the highest level in service
constexpr std::uint8_t kPicSpecificEoi = 0x60;       // ends the level in bits 2-0

// IRQ n of the master controller is interrupt vector 8 + n on the PC.
constexpr std::uint8_t kIrqVectorBase = 8;
