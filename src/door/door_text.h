// The text helpers that the door's readers share: the fatal error report,
// upper-casing, the printable rule, a damaged line's name and the number
// rule. The decimal texts of numbers (int_text, number_text) sit with the
// counted text itself in platform/pc/text.h, since the runtime's stop
// message needs them too.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/text.h"

// Two bells, "ERROR: " and the message, two bells, 2000 ms, then the stop
// with the given exit status (door/exit_status.h). Local console only; the
// line is noted as the door's last words.
[[noreturn]] void halt_with_error(std::string_view message, int exit_status);

// a-z upper-cased; every other byte unchanged.
Text upper_copy(std::string_view text);

// The one rule for text from outside the door (a drop file's names, a typed
// reason) on its way to the sysop: the log, counter.dat, the console, a
// program's environment. A C0 control (ESC, BEL, CR and LF among them) or
// DEL would act on the terminal that shows it, so it becomes '.', as the
// line editor has always made what it does not take; printable ASCII and
// the code page's bytes 128-255 stay as they are.
char printable_char(char c);
Text printable_copy(std::string_view text);

// How a damaged file's message names a line: "line 12 (minutes left)".
Text line_named(int line, std::string_view what);

// The number rule: leading spaces, an optional sign, decimal digits or "$"
// and hexadecimal digits, nothing after; anything else is 0. Computed in 32
// bits; the caller keeps the low 16 or 8 bits as its field wants.
std::int32_t door_number(std::string_view text);
// The same rule, telling a number from anything else: false (and 0) for a
// text that is not one.
bool parse_door_number(std::string_view text, std::int32_t& value);
// The number rule, stored as a long field keeps all 32 bits, as a word field
// the low 16, as a byte field the low 8.
std::uint32_t number_long(std::string_view text);
std::uint16_t number_word(std::string_view text);
std::uint8_t number_byte(std::string_view text);
