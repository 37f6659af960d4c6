// The local console as the door's runtime sees it: standard output written
// onto the text screen with the PC console's rules, and the console's own key
// and line input. Everything here is local only; the caller never sees it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/text.h"

class TextScreen;

TextScreen& console();

void con_write(std::string_view text);
void con_write_line(std::string_view text);  // text, then CR LF

// One key test of the local keyboard (never takes the key).
bool con_key_pressed();
// A key test that does not wait when no key is there.
bool con_key_pressed_now();
// Up to `tests` key tests as one wait, which a key (or a caller's byte)
// ends at once: true when a key is there; `done` is how many key tests the
// wait amounts to, 1 to tests. A polling loop's empty passes sleep here.
bool con_key_within(unsigned tests, unsigned& done);
// The next byte of the local keyboard; an extended key gives 0, then its scan
// code on the next read.
std::uint8_t con_read_key();

// The console's standard line input: printable keys are echoed, backspace
// takes back the last one, Enter ends the line (echoed as a line end).
// Extended keys are ignored. At most 255 characters are kept.
void con_read_line(Text& line);
