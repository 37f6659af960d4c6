// What every drop-file reader shares: the BBS type tables, the error report,
// upper-casing, decimal texts and the number rule.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/door_context.h"
#include "platform/pc/text.h"

// Display names, indexed by bbs_type (14 entries).
extern const CountedText<15> BBS_SOFTWARE_NAMES[14];
extern const CountedText<15> DROP_FILE_NAMES[14];

// Two bells, "ERROR: " and the message, two bells, 2000 ms, exit code 0.
// Local console only.
[[noreturn]] void halt_with_error(std::string_view message);

// a-z upper-cased; every other byte unchanged.
Text upper_copy(std::string_view text);

// Unsigned decimal text of a 16-bit number.
CountedText<5> int_text(std::uint16_t n);

// The number rule: leading spaces, an optional sign, decimal digits or "$"
// and hexadecimal digits, nothing after; anything else is 0. Computed in 32
// bits; the caller keeps the low 16 or 8 bits as its field wants.
std::int32_t door_number(std::string_view text);
