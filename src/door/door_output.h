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
// Blanks from the cursor to the end of its row on both screens.
void door_clear_to_line_end();

// Colour numbers 0-15; 128 added to a foreground blinks on the console. See
// door_output.cpp for what numbers above 15 send. The console's colours alone
// are door/local_colour.h.
void set_fore_colour(std::uint16_t colour);
void set_back_colour(std::uint16_t colour);

// After a full page of lines since the caller's last key, door_write_line
// pauses with this: the key read's more_prompt (door_input.h), which door
// start-up installs. Output sits below input, so it reaches the pause only
// this way; with none installed a page never pauses.
using PagePause = void (*)();
void set_page_pause(PagePause pause);
