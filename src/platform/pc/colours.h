// The PC's colour numbers against the ANSI order.
//
// The PC numbers its eight colours black, blue, green, cyan, red, magenta,
// brown, grey (8 more is the bright form); SGR 30-37 and 40-47 count black,
// red, green, yellow, blue, magenta, cyan, white. The two orders differ by
// swapping blue with red and cyan with brown, so one table serves both ways.
#pragma once

#include <cstdint>

constexpr std::uint8_t kPcToAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
inline constexpr const std::uint8_t (&kAnsiToPcColour)[8] = kPcToAnsiColour;
