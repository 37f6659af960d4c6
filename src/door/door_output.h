// Output to the caller and the local screen.
//
// Door output goes to the caller first (unless local_mode), byte by byte
// through the port layer's send_byte, then onto the local console. Colours,
// cursor moves and clears become ANSI sequences (or a form feed) for the
// caller and are applied directly on the console. Local output, for texts the
// caller must not see, is con_write/con_write_line (platform/pc/console.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/text.h"

void transmit_char(std::uint8_t ch);
void transmit_text(std::string_view text);

void door_write(std::string_view text);
void door_write_line(std::string_view text);
void door_clear_screen();
void door_goto(std::uint8_t x, std::uint8_t y);

// Colour numbers 0-15; 128 added to a foreground blinks on the console. See
// door_output.cpp for what numbers above 15 send.
void set_fore_colour(std::uint16_t colour);
void set_back_colour(std::uint16_t colour);
void set_local_fore(std::uint16_t colour);
void set_local_back(std::uint16_t colour);

void more_prompt();

CountedText<6> number_text(std::int16_t n);
