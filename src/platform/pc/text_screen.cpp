/*
 * Keeps the picture as character and attribute pairs in one array and moves a cursor, held in
 * absolute coordinates, inside a window. Text comes in through write and write_char, which place
 * glyphs with put_cell and reach scroll_up through line_feed at the window's bottom row. Changes
 * to the picture or the cursor raise the generation count; whole clears and scrolls are also
 * recorded in a small ring of events.
 */
#include "platform/pc/text_screen.h"

#include <cstring>

void TextScreen::reset(int rows) {
  if (present_hook_ != nullptr) present_hook_();
  rows_ = (rows == 43 || rows == 50) ? rows : 25;
  for (int i = 0; i < kMemoryBytes; i += 2) {
    mem_[i] = ' ';
    mem_[i + 1] = 0x07;
  }
  win_ = {1, 1, kCols, rows_};
  cx_ = cy_ = 1;
  record(ScreenEvent::kClear, 0x07);
  touch();
}

void TextScreen::record(ScreenEvent::Kind kind, std::uint8_t attr) {
  ScreenEvent& last = events_[(next_event_ + kEventLog - 1) % kEventLog];
  bool same_scroll = kind == ScreenEvent::kScroll && logged_ > 0 && last.kind == kind &&
                     last.attr == attr && last.first + last.count == steps_ &&
                     last.win.x1 == win_.x1 && last.win.y1 == win_.y1 && last.win.x2 == win_.x2 &&
                     last.win.y2 == win_.y2;
  // Scrolls in a row with the same window and colours share one entry: three of them give count 3,
  // and a clear between them starts a new entry.
  if (same_scroll) {
    ++last.count;
  } else {
    events_[next_event_] = {kind, attr, win_, 1, steps_};
    next_event_ = (next_event_ + 1) % kEventLog;
    if (logged_ < kEventLog) ++logged_;
  }
  ++steps_;
}

void TextScreen::set_window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > kCols || y2 > rows_ || x1 > x2 || y1 > y2) return;
  win_ = {x1, y1, x2, y2};
  cx_ = x1;
  cy_ = y1;
  touch();
}

Cell TextScreen::cell(int col, int row) const {
  // Two bytes a cell: column 80 of row 25 is at (24 * 80 + 79) * 2 = 3998. Nothing is checked
  // here, so callers must keep to columns 1-80 and rows 1-50.
  const std::uint8_t* p = mem_ + ((row - 1) * kCols + (col - 1)) * 2;
  return {p[0], p[1]};
}

void TextScreen::put_cell(int col, int row, Cell c) {
  std::uint8_t* p = mem_ + ((row - 1) * kCols + (col - 1)) * 2;
  p[0] = c.ch;
  p[1] = c.attr;
  touch();
}

void TextScreen::clear_window() {
  if (present_hook_ != nullptr) present_hook_();
  for (int r = win_.y1; r <= win_.y2; ++r)
    for (int c = win_.x1; c <= win_.x2; ++c) put_cell(c, r, {' ', attr_});
  record(ScreenEvent::kClear, attr_);
  cx_ = win_.x1;
  cy_ = win_.y1;
}

void TextScreen::clear_to_eol() {
  for (int c = cx_; c <= win_.x2; ++c) put_cell(c, cy_, {' ', attr_});
}

void TextScreen::goto_xy(int x, int y) {
  int col = win_.x1 + x - 1, row = win_.y1 + y - 1;
  if (x < 1 || y < 1 || col > win_.x2 || row > win_.y2) return;
  cx_ = col;
  cy_ = row;
  touch();
}

void TextScreen::set_foreground(int colour) {
  // Bits 4-6 keep the background; blink comes with the colour: 8Eh on attribute 17h gives 9Eh.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (colour & 0x8F));
}

void TextScreen::set_background(int colour) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4));
}

void TextScreen::set_cursor_shape(std::uint8_t start, std::uint8_t end) {
  cursor_start_ = start;
  cursor_end_ = end;
  touch();
}

void TextScreen::scroll_up() {
  // Top row first, so that each row is read before it is overwritten.
  for (int r = win_.y1; r < win_.y2; ++r)
    for (int c = win_.x1; c <= win_.x2; ++c) put_cell(c, r, cell(c, r + 1));
  for (int c = win_.x1; c <= win_.x2; ++c) put_cell(c, win_.y2, {' ', attr_});
  record(ScreenEvent::kScroll, attr_);
}

void TextScreen::line_feed() {
  if (cy_ < win_.y2)
    ++cy_;
  else
    scroll_up();
}

void TextScreen::write_char(std::uint8_t ch) {
  switch (ch) {
    case 7:
      ++bells_;
      // Counted as a change before the hook runs, so that a renderer watching the generation sees
      // the new bell.
      touch();
      if (present_hook_ != nullptr) present_hook_();
      return;
    case 8:
      if (cx_ > win_.x1) --cx_;
      break;
    case 10: line_feed(); break;
    case 13: cx_ = win_.x1; break;
    default:
      put_cell(cx_, cy_, {ch, attr_});
      // The wrap happens at once: after a glyph in the last column the cursor is already on the
      // next line, and a CR LF then moves down once more.
      if (cx_ < win_.x2) {
        ++cx_;
      } else {
        cx_ = win_.x1;
        line_feed();
      }
      return;
  }
  touch();
}

void TextScreen::write(std::string_view text) {
  for (char c : text) write_char(static_cast<std::uint8_t>(c));
}
