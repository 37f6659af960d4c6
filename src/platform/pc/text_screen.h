// The PC text screen, in memory.
//
// 80 columns by 25, 43 or 50 rows; each cell is a CP437 character byte and an
// attribute byte (foreground 0-15, background 0-7 in bits 4-6, blink in bit 7),
// laid out exactly as PC text memory, so the first 4000 bytes are what a
// program sees at B800h (or B000h) and screen save and restore work on them.
//
// Writes follow the PC console: BEL sounds, BS moves left, LF moves down, CR
// goes to column 1, every other byte is a glyph. Text wraps at the window's
// right edge and scrolls the window; the cell at the window's last position is
// written before the window scrolls.
//
// Positions given to and taken from the window operations are 1-based and
// relative to the current window, as the door's console calls expect; the
// cell accessors are 1-based and absolute.
#pragma once

#include <cstdint>
#include <string_view>

struct Cell {
  std::uint8_t ch;
  std::uint8_t attr;
};

struct Window {
  int x1, y1, x2, y2;  // absolute, 1-based, inclusive
};

// Something the window did as a whole: a clear, or a scroll up by count
// rows, with the colours its new blanks took. A terminal can do the same
// with its own erase and scroll instead of being sent every cell again.
// Each scrolled row (and each clear) is one step; an event covers the
// steps first .. first + count - 1.
struct ScreenEvent {
  enum Kind : std::uint8_t { kClear, kScroll };
  Kind kind;
  std::uint8_t attr;
  Window win;
  int count;
  unsigned long first;
};

class TextScreen {
 public:
  static constexpr int kCols = 80;
  static constexpr int kMaxRows = 50;
  static constexpr int kMemoryBytes = kCols * kMaxRows * 2;

  TextScreen() { reset(25); }

  // A mode set: the given row count, screen cleared to light grey on black,
  // window the whole screen, cursor home.
  void reset(int rows);
  int rows() const { return rows_; }

  // Clamps like the PC console: a window that does not fit is ignored.
  void set_window(int x1, int y1, int x2, int y2);
  Window window() const { return win_; }

  void clear_window();
  void clear_to_eol();
  void goto_xy(int x, int y);  // relative; outside the window is ignored
  int where_x() const { return cx_ - win_.x1 + 1; }
  int where_y() const { return cy_ - win_.y1 + 1; }
  int cursor_col() const { return cx_; }  // absolute
  int cursor_row() const { return cy_; }

  std::uint8_t attr() const { return attr_; }
  void set_attr(std::uint8_t a) { attr_ = a; }
  // Foreground 0-15 with 128 for blink, as the console's colour call takes it.
  void set_foreground(int colour);
  void set_background(int colour);

  void write(std::string_view text);
  void write_char(std::uint8_t ch);

  // Cursor shape as the BIOS holds it: start and end scan line; start bit 5
  // (20h) hides the cursor.
  void set_cursor_shape(std::uint8_t start, std::uint8_t end);
  std::uint8_t cursor_start() const { return cursor_start_; }
  std::uint8_t cursor_end() const { return cursor_end_; }
  bool cursor_visible() const { return (cursor_start_ & 0x20) == 0; }

  Cell cell(int col, int row) const;
  void put_cell(int col, int row, Cell c);

  // Text memory: kMemoryBytes bytes, character then attribute, row by row.
  std::uint8_t* memory() {
    touch();
    return mem_;
  }
  const std::uint8_t* memory() const { return mem_; }

  // Bells sounded so far; the terminal rings once for each new one.
  unsigned bells() const { return bells_; }
  // Changes since start; the terminal renders only when this moves.
  unsigned long generation() const { return generation_; }

  // The last kEventLog clears and scrolls, oldest first, and the steps
  // taken so far. Older ones are forgotten: they are only a shortcut for
  // drawing, never needed to get the picture right.
  static constexpr int kEventLog = 8;
  int logged_events() const { return logged_; }
  const ScreenEvent& logged_event(int i) const {
    return events_[(next_event_ + kEventLog - logged_ + i) % kEventLog];
  }
  unsigned long event_steps() const { return steps_; }

  // Called where the screen must be shown before it goes on: at a bell (so
  // what was written before it is seen when it rings) and before a clear or
  // a mode set wipes the screen (so the door's last words show for a moment). The host
  // terminal draws there; the model itself does no I/O.
  void set_present_hook(void (*hook)()) { present_hook_ = hook; }

 private:
  void touch() { ++generation_; }
  void record(ScreenEvent::Kind kind, std::uint8_t attr);
  void scroll_up();
  void line_feed();

  std::uint8_t mem_[kMemoryBytes];
  int rows_ = 25;
  Window win_{1, 1, kCols, 25};
  int cx_ = 1, cy_ = 1;
  std::uint8_t attr_ = 0x07;
  std::uint8_t cursor_start_ = 14, cursor_end_ = 15;
  unsigned bells_ = 0;
  unsigned long generation_ = 0;
  void (*present_hook_)() = nullptr;
  ScreenEvent events_[kEventLog] = {};
  int next_event_ = 0, logged_ = 0;
  unsigned long steps_ = 0;
};
