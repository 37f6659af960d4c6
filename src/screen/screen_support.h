// Adapter probe, cursor shape, and save and restore of the local text screen,
// all through the BIOS and text memory as on the PC.
#pragma once

#include <cstdint>

enum class VideoAdapter : std::uint8_t { Mono = 0, Colour = 1, EgaMono = 2, EgaColour = 3 };

// Start-up: the 4000-byte save buffer.
void screen_support_startup();

bool has_ega_or_better();
VideoAdapter probe_video_adapter();
std::uint16_t text_screen_segment();
std::uint8_t char_cell_height();
void hide_cursor();
void show_cursor();
void save_screen();
void restore_screen();
