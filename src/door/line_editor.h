// Line input with backspace and ';' input stacking.
#pragma once

#include <cstdint>

#include "platform/pc/text.h"

// door_read_key, with DEL (127) made the backspace (8) it stands for and
// what a line may not hold made a dot.
std::uint8_t read_input_char();
Text next_stacked_piece();
Text door_read_line();
