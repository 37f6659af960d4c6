#include "platform/terminal/term_render.h"

namespace {

// Code page 437 as the PC's character generator draws it. The control range
// has glyphs too: on a PC screen every byte is a character.
constexpr char32_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct Utf8Glyph {
  std::uint8_t len;
  char bytes[3];
};

struct GlyphTable {
  Utf8Glyph glyph[256];
};

constexpr GlyphTable make_glyph_table() {
  GlyphTable t{};
  for (int i = 0; i < 256; ++i) {
    char32_t u = kCp437[i];
    Utf8Glyph& g = t.glyph[i];
    if (u < 0x80) {
      g.len = 1;
      g.bytes[0] = static_cast<char>(u);
    } else if (u < 0x800) {
      g.len = 2;
      g.bytes[0] = static_cast<char>(0xC0 | (u >> 6));
      g.bytes[1] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      g.len = 3;
      g.bytes[0] = static_cast<char>(0xE0 | (u >> 12));
      g.bytes[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      g.bytes[2] = static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return t;
}

constexpr GlyphTable kGlyphs = make_glyph_table();

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// the ANSI order (black, red, green, brown, blue, magenta, cyan, grey).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint16_t kPenUnknown = 0xFFFF;

// A frame holds at most 50 x 80 cells; each may need a colour change (at
// most 11 bytes) and a 3-byte glyph, each row a cursor move.
static_assert(TermOutput::kCapacity >=
                  TextScreen::kMaxRows * (TextScreen::kCols * 14 + 8) + 256,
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
  const Utf8Glyph& g = kGlyphs.glyph[ch];
  for (int i = 0; i < g.len; ++i) out.put(g.bytes[i]);
}

int fore_code(int colour) {
  return colour < 8 ? 30 + kAnsiColour[colour] : 90 + kAnsiColour[colour - 8];
}

int back_code(int colour) { return 40 + kAnsiColour[colour]; }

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

}  // namespace

char32_t cp437_to_unicode(std::uint8_t ch) { return kCp437[ch]; }

int unicode_to_cp437(char32_t code) {
  if (code >= 0x20 && code < 0x7F) return static_cast<int>(code);
  for (int i = 0x80; i < 0x100; ++i)
    if (kCp437[i] == code) return i;
  return -1;
}

void render_frame(const TextScreen& screen, TermSize size, TermFrame& f, TermOutput& out) {
  TermSize sz{size.rows < 1 ? 1 : size.rows, size.cols < 1 ? 1 : size.cols};
  // A new size, or a screen of another height (the rows below a 25-row
  // screen on a tall terminal must be cleared), is painted afresh.
  if (sz.rows != f.size.rows || sz.cols != f.size.cols || screen.rows() != f.screen_rows)
    f.known = false;
  bool full = !f.known;
  bool was_visible = f.cursor_visible;
  if (full) {
    out.put("\x1b[?25l\x1b[0m\x1b[2J");
    f.pen = kPenUnknown;
    f.cursor_row = f.cursor_col = -1;
    was_visible = false;
  }
  int rows = screen.rows();
  int shown_rows = sz.rows < rows ? sz.rows : rows;
  int shown_cols = sz.cols < TextScreen::kCols ? sz.cols : TextScreen::kCols;
  int top = viewport_top(screen, sz.rows, f);

  for (int t = 0; t < shown_rows; ++t) {
    int r = screen_row_for(t, sz.rows, rows, top);
    for (int c = 0; c < shown_cols; ++c) {
      Cell want = screen.cell(c + 1, r);
      Cell& shown = f.cells[t][c];
      if (!full && shown.ch == want.ch && shown.attr == want.attr) continue;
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
