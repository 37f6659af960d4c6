// The PC keyboard's scan codes, as an extended key carries them: the BIOS
// keyboard buffer gives 0 and then the code.
#pragma once

#include <cstdint>

constexpr std::uint8_t kScanUp = 72, kScanDown = 80, kScanLeft = 75, kScanRight = 77;
constexpr std::uint8_t kScanHome = 71, kScanEnd = 79, kScanPgUp = 73, kScanPgDn = 81;
constexpr std::uint8_t kScanIns = 82, kScanDel = 83;
constexpr std::uint8_t kScanF1 = 59;  // F1 to F10 are 59 to 68
// Ctrl-@: the one key whose character would be 0, which starts an extended key.
constexpr std::uint8_t kScanCtrlAt = 3;

// The letters ALT gives on the PC keyboard, by scan code 0 to 50: the rows
// Q-P 16-25, A-L 30-38 and Z-M 44-50. A code above 50 has no letter.
// clang-format off
constexpr char KeyScanLetters[51] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0-15
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P',                                // 16-25
    0,   0,   0,   0,                                                                // 26-29
    'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L',                                     // 30-38
    0,   0,   0,   0,   0,                                                           // 39-43
    'Z', 'X', 'C', 'V', 'B', 'N', 'M'};                                              // 44-50
// clang-format on

// The scan code of ALT with a letter, in either case; 0 for anything else.
constexpr std::uint8_t alt_scan_code(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  for (std::uint8_t scan = 0; scan < sizeof KeyScanLetters; ++scan)
    if (letter != 0 && KeyScanLetters[scan] == letter) return scan;
  return 0;
}
