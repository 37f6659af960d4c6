#include "platform/terminal/term_render.h"

#include "platform/pc/colours.h"
#include "platform/pc/cp437.h"

namespace {

constexpr std::uint16_t kPenUnknown = 0xFFFF;

// A frame holds at most 50 x 80 cells; each may need a colour change (at
// most 11 bytes) and a 3-byte glyph, each row a cursor move.
static_assert(TermOutput::kCapacity >= TextScreen::kMaxRows * (TextScreen::kCols * 14 + 8) + 256,
              "a whole paint must fit the terminal output buffer");

void put_number(TermOutput& out, int n) {
  char digits[12];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (k > 0) out.put(digits[--k]);
}

void put_glyph(TermOutput& out, std::uint8_t ch) {
  const Utf8Glyph& g = cp437_utf8(ch);
  for (int i = 0; i < g.len; ++i) out.put(g.bytes[i]);
}

int fore_code(int colour) {
  return colour < 8 ? 30 + kPcToAnsiColour[colour] : 90 + kPcToAnsiColour[colour - 8];
}

int back_code(int colour) { return 40 + kPcToAnsiColour[colour]; }

// Changes the terminal's pen to the attribute with as few parameters as the
// pen it has allows.
void set_pen(TermFrame& f, TermOutput& out, std::uint8_t attr) {
  if (f.pen == attr) return;
  int fore = attr & 0x0F, back = (attr >> 4) & 0x07;
  bool blink = (attr & 0x80) != 0;
  out.put("\x1b[");
  if (f.pen == kPenUnknown) {
    out.put(blink ? "0;5;" : "0;");
    put_number(out, fore_code(fore));
    out.put(';');
    put_number(out, back_code(back));
  } else {
    const char* sep = "";
    if (((f.pen & 0x80) != 0) != blink) {
      out.put(blink ? "5" : "25");
      sep = ";";
    }
    if ((f.pen & 0x0F) != fore) {
      out.put(sep);
      put_number(out, fore_code(fore));
      sep = ";";
    }
    if (((f.pen >> 4) & 0x07) != back) {
      out.put(sep);
      put_number(out, back_code(back));
    }
  }
  out.put('m');
  f.pen = attr;
}

void place_cursor(TermFrame& f, TermOutput& out, int row, int col) {
  if (f.cursor_row == row && f.cursor_col == col) return;
  if (f.cursor_row == row && f.cursor_col >= 0 && f.cursor_col < col) {
    int gap = col - f.cursor_col;
    // Retyping a few plain cells already in the pen's colours is shorter
    // than a cursor move.
    bool retype = gap <= 3;
    for (int c = f.cursor_col; retype && c < col; ++c) {
      Cell shown = f.cells[row][c];
      retype = shown.attr == f.pen && shown.ch >= 0x20 && shown.ch < 0x7F;
    }
    if (retype) {
      for (int c = f.cursor_col; c < col; ++c) out.put(static_cast<char>(f.cells[row][c].ch));
    } else {
      out.put("\x1b[");
      if (gap > 1) put_number(out, gap);
      out.put('C');
    }
  } else {
    out.put("\x1b[");
    if (row > 0 || col > 0) put_number(out, row + 1);
    if (col > 0) {
      out.put(';');
      put_number(out, col + 1);
    }
    out.put('H');
  }
  f.cursor_row = row;
  f.cursor_col = col;
}

// The screen row shown on terminal row t (0-based).
int screen_row_for(int t, int term_rows, int screen_rows, int view_top) {
  if (term_rows >= screen_rows) return t + 1;
  return t == term_rows - 1 ? screen_rows : view_top + t;
}

int viewport_top(const TextScreen& screen, int term_rows, const TermFrame& f) {
  int rows = screen.rows();
  if (term_rows >= rows) return 1;
  int body = term_rows - 1;  // terminal rows above the status line
  if (body <= 0) return 1;
  int last_top = rows - body;  // the last rows above the status line fill the body
  int top = f.known ? f.view_top : 1;
  int cursor = screen.cursor_row();
  if (cursor < rows) {
    // A cursor that the first page holds (a cleared screen, a short one)
    // shows the screen from its top; further down the view moves only as
    // far as the cursor needs.
    if (cursor <= body) top = 1;
    if (cursor < top) top = cursor;
    if (cursor > top + body - 1) top = cursor - body + 1;
  }
  if (top < 1) top = 1;
  if (top > last_top) top = last_top;
  return top;
}

bool underline_shape(const TextScreen& screen) {
  // The BIOS shape is a range of scan lines; the door's cursor is the cell's
  // last two lines. Anything taller is shown as a block.
  return screen.cursor_end() >= screen.cursor_start() &&
         screen.cursor_end() - screen.cursor_start() < 3;
}

// More bells than this between two pictures ring as this many; the
// terminal cannot sound them apart anyway.
constexpr unsigned kMaxBellsPerFrame = 64;

// A blank the terminal's erase can make: the erase takes the pen's colours
// but never its blink.
bool erasable(Cell c) { return c.ch == ' ' && (c.attr & 0x80) == 0; }

bool same(Cell a, Cell b) { return a.ch == b.ch && a.attr == b.attr; }

void fill_rows(TermFrame& f, int from, int to, int cols, Cell blank) {
  for (int t = from; t <= to; ++t)
    for (int c = 0; c < cols; ++c) f.cells[t][c] = blank;
}

// The colours most of the screen's blanks have: what ESC [2J paints.
std::uint8_t commonest_blank(const TextScreen& screen, int rows) {
  unsigned count[128] = {};
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= TextScreen::kCols; ++c) {
      Cell cell = screen.cell(c, r);
      if (erasable(cell)) ++count[cell.attr];
    }
  int best = 0x07;
  for (int a = 0; a < 128; ++a)
    if (count[a] > count[best]) best = a;
  return static_cast<std::uint8_t>(best);
}

void erase_screen(TermFrame& f, TermOutput& out, std::uint8_t attr, int rows, int cols) {
  set_pen(f, out, attr);
  out.put("\x1b[2J");
  fill_rows(f, 0, rows - 1, cols, {' ', attr});
}

// Scrolls terminal rows top..bottom up by n as the screen's window did, and
// the frame's copy with them.
void scroll_rows(TermFrame& f, TermOutput& out, int top, int bottom, int n, int cols,
                 std::uint8_t attr) {
  set_pen(f, out, attr);
  out.put("\x1b[");
  put_number(out, top + 1);
  out.put(';');
  put_number(out, bottom + 1);
  out.put("r\x1b[");
  put_number(out, bottom + 1);
  out.put('H');
  for (int i = 0; i < n; ++i) out.put('\n');
  out.put("\x1b[r");  // the whole screen again, and the cursor home
  f.cursor_row = f.cursor_col = 0;
  for (int t = top; t + n <= bottom; ++t)
    for (int c = 0; c < cols; ++c) f.cells[t][c] = f.cells[t + n][c];
  fill_rows(f, bottom - n + 1, bottom, cols, {' ', attr});
}

// Does on the terminal what the screen's clears and scrolls since the last
// picture did, where the terminal can: only a clear of the whole screen and
// scrolls of windows as wide as the screen, on rows the terminal shows the
// same way as before.
void replay_events(const TextScreen& screen, TermSize sz, int top, TermFrame& f, TermOutput& out,
                   int shown_rows, int shown_cols) {
  int rows = screen.rows();
  auto whole_screen = [rows](const ScreenEvent& e) {
    return e.win.x1 == 1 && e.win.y1 == 1 && e.win.x2 == TextScreen::kCols && e.win.y2 == rows;
  };
  // What came before the last clear of the whole screen is wiped by it.
  int from = 0;
  for (int i = 0; i < screen.logged_events(); ++i) {
    const ScreenEvent& e = screen.logged_event(i);
    if (e.kind == ScreenEvent::kClear && whole_screen(e) && e.first >= f.steps) from = i;
  }
  for (int i = from; i < screen.logged_events(); ++i) {
    const ScreenEvent& e = screen.logged_event(i);
    if (e.first + static_cast<unsigned long>(e.count) <= f.steps) continue;
    std::uint8_t attr = static_cast<std::uint8_t>(e.attr & 0x7F);
    if (e.kind == ScreenEvent::kClear) {
      if (whole_screen(e)) erase_screen(f, out, attr, shown_rows, shown_cols);
      continue;
    }
    if (e.win.x1 != 1 || e.win.x2 != TextScreen::kCols) continue;
    int n = static_cast<int>(e.first + static_cast<unsigned long>(e.count) -
                             (e.first > f.steps ? e.first : f.steps));
    int a = e.win.y1, b = e.win.y2, shift = 1;
    if (sz.rows < rows) {
      // The rows above the status line show screen rows top.. on a short
      // terminal; the status line itself is not part of that run.
      if (top != f.view_top) continue;
      int body_end = top + sz.rows - 2;
      if (a < top) a = top;
      if (b > body_end) b = body_end;
      if (b > rows - 1) b = rows - 1;
      shift = top;
    }
    if (b - a + 1 <= n) continue;  // all of it new: the rows below erase it
    scroll_rows(f, out, a - shift, b - shift, n, shown_cols, attr);
  }
}

}  // namespace

void render_frame(const TextScreen& screen, TermSize size, TermFrame& f, TermOutput& out) {
  TermSize sz{size.rows < 1 ? 1 : size.rows, size.cols < 1 ? 1 : size.cols};
  // A new size, or a screen of another height (the rows below a 25-row
  // screen on a tall terminal must be cleared), is painted afresh.
  if (sz.rows != f.size.rows || sz.cols != f.size.cols || screen.rows() != f.screen_rows)
    f.known = false;
  bool full = !f.known;
  bool was_visible = f.cursor_visible;
  int rows = screen.rows();
  int shown_rows = sz.rows < rows ? sz.rows : rows;
  int shown_cols = sz.cols < TextScreen::kCols ? sz.cols : TextScreen::kCols;
  int top = viewport_top(screen, sz.rows, f);
  if (full) {
    out.put("\x1b[?25l");
    f.pen = kPenUnknown;
    f.cursor_row = f.cursor_col = -1;
    was_visible = false;
    erase_screen(f, out, commonest_blank(screen, rows), shown_rows, shown_cols);
  } else {
    replay_events(screen, sz, top, f, out, shown_rows, shown_cols);
  }
  f.steps = screen.event_steps();

  for (int t = 0; t < shown_rows; ++t) {
    int r = screen_row_for(t, sz.rows, rows, top);
    for (int c = 0; c < shown_cols; ++c) {
      Cell want = screen.cell(c + 1, r);
      Cell& shown = f.cells[t][c];
      if (same(shown, want)) continue;
      if (erasable(want)) {
        // The run of these blanks, and how far into it the terminal differs.
        int end = c, last = c;
        while (end < shown_cols && same(screen.cell(end + 1, r), want)) {
          if (!same(f.cells[t][end], want)) last = end;
          ++end;
        }
        int len = last - c + 1;
        // Erasing costs a few bytes more than a cursor move past the blanks.
        bool to_row_end = end == shown_cols && len > 3;
        if (to_row_end || len > 8) {
          place_cursor(f, out, t, c);
          set_pen(f, out, want.attr);
          out.put("\x1b[");
          if (to_row_end) {
            out.put('K');
            len = shown_cols - c;
          } else {
            put_number(out, len);
            out.put('X');
          }
          for (int k = c; k < c + len; ++k) f.cells[t][k] = want;
          c += len - 1;
          continue;
        }
      }
      place_cursor(f, out, t, c);
      set_pen(f, out, want.attr);
      put_glyph(out, want.ch);
      shown = want;
      // At the terminal's last column the cursor waits to wrap; its place is
      // then not to be trusted.
      f.cursor_col = c + 1 < sz.cols ? c + 1 : -1;
      if (f.cursor_col < 0) f.cursor_row = -1;
    }
  }

  int cursor_t = screen.cursor_row() == rows && sz.rows < rows ? sz.rows - 1
                 : sz.rows < rows                              ? screen.cursor_row() - top
                                                               : screen.cursor_row() - 1;
  int cursor_c = screen.cursor_col() - 1;
  if (cursor_c >= shown_cols) cursor_c = shown_cols - 1;
  if (cursor_t < 0) cursor_t = 0;
  if (cursor_t >= sz.rows) cursor_t = sz.rows - 1;
  place_cursor(f, out, cursor_t, cursor_c);

  bool visible = screen.cursor_visible();
  bool underline = underline_shape(screen);
  if (visible && (full || f.cursor_shape != static_cast<int>(underline))) {
    out.put(underline ? "\x1b[3 q" : "\x1b[1 q");
    f.cursor_shape = underline;
  }
  if (visible != was_visible) out.put(visible ? "\x1b[?25h" : "\x1b[?25l");
  f.cursor_visible = visible;

  unsigned bells = screen.bells() - f.bells;
  if (bells > kMaxBellsPerFrame) bells = kMaxBellsPerFrame;
  for (unsigned i = 0; i < bells; ++i) out.put('\a');
  f.bells = screen.bells();

  f.size = sz;
  f.screen_rows = rows;
  f.view_top = top;
  f.known = true;
}

void render_hand_back(TermFrame& f, TermOutput& out) {
  out.put("\x1b[0m\x1b[0 q\x1b[?25h");
  f.known = false;
  f.pen = kPenUnknown;
  f.cursor_visible = true;
  f.cursor_shape = -1;
}
