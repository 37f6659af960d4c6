// Line input with backspace and ';' input stacking.
#pragma once

#include <cstdint>

#include "platform/pc/text.h"

std::uint8_t read_input_char();
Text next_stacked_piece();
Text door_read_line();
