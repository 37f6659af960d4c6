// The sysop's terminal as a picture of the text screen.
//
// Principles of operation:
// - The renderer does no I/O. render_frame compares what the terminal shows
//   (TermFrame, kept by the caller between calls) with the text screen now,
//   appends to a fixed buffer the bytes that bring the terminal up to date,
//   and records the new picture in the frame.
// - Only what changed is sent: cells whose glyph or attribute differ, the
//   cursor's place, visibility and shape, and one BEL for each new bell. A
//   frame that is not known (the first paint, after a child program had the
//   terminal, after a resize) starts from ESC [2J in the screen's commonest
//   blank colours, and only the cells that differ from those are drawn.
// - The terminal's own erase and scroll do the bulk work: a run of blanks
//   to the end of a row is ESC [K, a long run inside a row ESC [nX; a clear
//   of the whole screen is ESC [2J; a scroll of a window as wide as the
//   screen is a scroll region and line feeds, after which the frame's copy
//   of those rows is shifted as the terminal shifted them. An erase takes
//   the pen's colours, so the pen is set to the blanks' colours first.
// - Every cell byte goes out as its code page 437 glyph in UTF-8, the control
//   range included (1 is a smiling face, 127 a house), so no byte of the
//   screen ever reaches the terminal as a control character.
// - Colours are set explicitly (SGR 30-37 and 90-97 for the sixteen
//   foregrounds, 40-47 for the eight backgrounds, 5 for blink), never left to
//   the terminal's own default colours, so a screen looks as it does on a PC.
// - A terminal smaller than the screen shows a part of it: its bottom row
//   always shows the screen's last row (the status line); the rows above
//   show a viewport of the other rows that follows the cursor: from the
//   screen's top while the cursor is on a row that the first page holds,
//   else moving only when the cursor leaves it, and then only as far as it
//   needs. A narrow terminal shows the left columns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/text_screen.h"

// The terminal's size in character cells.
struct TermSize {
  int rows;
  int cols;
};

// What the terminal shows, in terminal coordinates (0-based rows and
// columns), as far as the renderer has drawn it.
struct TermFrame {
  bool known = false;   // false: paint everything next time
  TermSize size{0, 0};  // the size this picture was drawn for
  int screen_rows = 0;  // and the screen's rows then
  int view_top = 1;     // screen row shown on the terminal's first row
  Cell cells[TextScreen::kMaxRows][TextScreen::kCols] = {};
  std::uint16_t pen = 0xFFFF;            // attribute the terminal writes with; 0xFFFF unknown
  int cursor_row = -1, cursor_col = -1;  // terminal cursor; -1 unknown
  bool cursor_visible = true;
  int cursor_shape = -1;    // 1 underline, 0 block, -1 the terminal's own
  unsigned bells = 0;       // bells of the screen already rung
  unsigned long steps = 0;  // the screen's clears and scrolls already done
};

// The bytes for the terminal. The capacity holds the largest possible paint
// (every cell of a 50-row screen with its own colours), so nothing is cut.
struct TermOutput {
  static constexpr std::size_t kCapacity = 65536;
  std::size_t len = 0;
  char bytes[kCapacity];

  void clear() { len = 0; }
  void put(char c) {
    if (len < kCapacity) bytes[len++] = c;
  }
  void put(const char* s) {
    while (*s) put(*s++);
  }
};

// Brings the terminal from frame to screen; size is the terminal's size now.
// Appends to out and updates frame.
void render_frame(const TextScreen& screen, TermSize size, TermFrame& frame, TermOutput& out);

// Bytes that leave the terminal as the sysop had it before the door drew on
// it: colours reset, cursor shown in the terminal's own shape, and the cursor
// on a fresh line below the picture. The frame becomes unknown.
void render_hand_back(TermFrame& frame, TermOutput& out);
