// The renderer round trip: frames of the text screen drawn into a libvterm
// terminal, which must then show every cell as the screen holds it.
#include <gtest/gtest.h>

#include <string>

#include "platform/pc/colours.h"
#include "platform/pc/cp437.h"
#include "platform/pc/text_screen.h"
#include "platform/terminal/term_render.h"
#include "support/vterm_screen.h"

namespace {

// The sysop's terminal as the host draws on it. Rows and columns are 0-based
// here, as the renderer's frame counts them.
class Terminal {
 public:
  Terminal(int rows, int cols) : screen_(rows, cols) {}

  TermSize size() const { return {screen_.rows(), screen_.cols()}; }

  // Draws the screen as the host does and feeds the bytes to the terminal.
  std::string draw(const TextScreen& s) {
    out_.clear();
    render_frame(s, size(), frame_, out_);
    std::string bytes(out_.bytes, out_.len);
    feed(bytes);
    return bytes;
  }
  std::string hand_back() {
    out_.clear();
    render_hand_back(frame_, out_);
    std::string bytes(out_.bytes, out_.len);
    feed(bytes);
    return bytes;
  }
  void feed(const std::string& bytes) { screen_.feed(bytes); }

  TerminalCell cell(int row, int col) const { return screen_.cell(row + 1, col + 1); }
  std::pair<int, int> cursor() const {
    auto [row, col] = screen_.cursor();
    return {row - 1, col - 1};
  }
  bool cursor_visible() const { return screen_.cursor_visible(); }
  int cursor_shape() const { return screen_.cursor_shape(); }
  int bells() const { return screen_.bells(); }

 private:
  TerminalScreen screen_;
  TermFrame frame_;
  TermOutput out_;
};

// Empty description when the terminal cell shows the screen cell, else what differs.
std::string differences(const TerminalCell& t, Cell want) {
  std::string d;
  char32_t glyph = t.glyph == 0 ? U' ' : t.glyph;
  if (glyph != cp437_to_unicode(want.ch)) d += " glyph";
  int fore = want.attr & 0x0F, back = (want.attr >> 4) & 0x07;
  int fore_index = fore < 8 ? kPcToAnsiColour[fore] : 8 + kPcToAnsiColour[fore - 8];
  if (t.fore != fore_index) d += " foreground";
  if (t.back != kPcToAnsiColour[back]) d += " background";
  if (t.blink != ((want.attr & 0x80) != 0)) d += " blink";
  if (t.bold || t.underline || t.reverse) d += " extra attributes";
  return d;
}

// Terminal row t shows screen row screen_row(t); every shown column is checked.
template <typename RowMap>
void expect_shows(const Terminal& term, const TextScreen& s, RowMap screen_row) {
  int cols = term.size().cols < TextScreen::kCols ? term.size().cols : TextScreen::kCols;
  int rows = term.size().rows < s.rows() ? term.size().rows : s.rows();
  int bad = 0;
  for (int t = 0; t < rows; ++t) {
    for (int c = 0; c < cols; ++c) {
      std::string d = differences(term.cell(t, c), s.cell(c + 1, screen_row(t)));
      if (!d.empty() && ++bad <= 5)
        ADD_FAILURE() << "terminal row " << t << " col " << c << ":" << d;
    }
  }
  EXPECT_EQ(bad, 0);
}

void expect_shows(const Terminal& term, const TextScreen& s) {
  expect_shows(term, s, [](int t) { return t + 1; });
}

void expect_cursor_at(const Terminal& term, int row, int col) {  // 0-based
  auto [at_row, at_col] = term.cursor();
  EXPECT_EQ(at_row, row);
  EXPECT_EQ(at_col, col);
}

// Only escape sequences and bells may carry control bytes; every screen
// byte, whatever its value, is a glyph.
void expect_no_raw_controls(const std::string& bytes) {
  for (unsigned char b : bytes)
    if ((b < 0x20 && b != 0x1B && b != 0x07) || b == 0x7F) {
      ADD_FAILURE() << "raw control byte " << int(b);
      return;
    }
}

void paint_sample(TextScreen& s) {
  s.set_attr(0x1F);
  s.clear_window();
  s.write("\xC9\xCD\xCD\xBB Hello, sysop!");
  s.goto_xy(3, 5);
  s.set_attr(0x4E);
  s.write("yellow on red");
  for (int c = 1; c <= 80; ++c) s.put_cell(c, 25, {' ', 0x70});
  s.goto_xy(10, 6);
}

TEST(TermRender, FirstPaintShowsTheWholeScreen) {
  TextScreen s;
  paint_sample(s);
  Terminal term(25, 80);
  term.feed("leftovers of the shell\r\n$ ");
  expect_no_raw_controls(term.draw(s));
  expect_shows(term, s);
  expect_cursor_at(term, 5, 9);
}

TEST(TermRender, OneChangedCellIsAllThatIsSent) {
  TextScreen s;
  paint_sample(s);
  Terminal term(25, 80);
  term.draw(s);
  // A mark the renderer does not know of: it survives unless cells that did
  // not change are drawn again.
  term.feed("\x1b[11;41HZ");
  s.put_cell(70, 20, {'#', 0x8C});
  term.draw(s);
  EXPECT_EQ(term.cell(10, 40).glyph, U'Z');
  EXPECT_TRUE(differences(term.cell(19, 69), {'#', 0x8C}).empty());
  expect_cursor_at(term, 5, 9);
  EXPECT_EQ(term.draw(s), "");  // nothing changed, nothing sent
}

TEST(TermRender, ScrollInsideTheWindowKeepsTheStatusLine) {
  TextScreen s;
  paint_sample(s);
  s.set_window(1, 1, 80, 24);
  Terminal term(25, 80);
  term.draw(s);
  for (int i = 0; i < 40; ++i) {
    s.set_attr(static_cast<std::uint8_t>(i % 16));
    s.write("line " + std::to_string(i) + " of the scroll test\r\n");
    if (i % 7 == 0) term.draw(s);
  }
  term.draw(s);
  expect_shows(term, s);
  expect_cursor_at(term, 23, 0);
}

TEST(TermRender, EveryAttributeAndEveryByte) {
  TextScreen s;
  Terminal term(25, 80);
  term.draw(s);
  // Bytes 0-255 in every attribute 0-255, blink and bright colours among them.
  for (int i = 0; i < 256; ++i)
    s.put_cell(i % 80 + 1, i / 80 + 1, {static_cast<std::uint8_t>(i), 0x07});
  for (int i = 0; i < 256; ++i)
    s.put_cell(i % 80 + 1, i / 80 + 6, {'A', static_cast<std::uint8_t>(i)});
  for (int i = 0; i < 256; ++i)
    s.put_cell(i % 80 + 1, i / 80 + 11,
               {static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)});
  expect_no_raw_controls(term.draw(s));
  expect_shows(term, s);
}

TEST(TermRender, CursorHideShowShapeAndBells) {
  TextScreen s;
  Terminal term(25, 80);
  term.draw(s);
  EXPECT_TRUE(term.cursor_visible());
  EXPECT_EQ(term.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);

  s.set_cursor_shape(0x20, 0x00);  // the status line's hidden cursor
  s.write("\a\a");
  term.draw(s);
  EXPECT_FALSE(term.cursor_visible());
  EXPECT_EQ(term.bells(), 2);

  s.set_cursor_shape(0, 15);  // a block
  term.draw(s);
  EXPECT_TRUE(term.cursor_visible());
  EXPECT_EQ(term.cursor_shape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  s.set_cursor_shape(6, 7);
  term.draw(s);
  EXPECT_EQ(term.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_EQ(term.bells(), 2);  // old bells do not ring again
}

TEST(TermRender, HandBackThenRepaintAfterAChildProgram) {
  TextScreen s;
  paint_sample(s);
  s.set_cursor_shape(0x20, 0);
  Terminal term(25, 80);
  term.draw(s);
  term.hand_back();
  EXPECT_TRUE(term.cursor_visible());
  term.feed("\x1b[0mC:\\> dir\r\n junk the program left\x1b[5;5H\x1b[44m   ");
  s.write("after");
  term.draw(s);
  expect_shows(term, s);
  EXPECT_FALSE(term.cursor_visible());
}

TEST(TermRender, ShortTerminalShowsStatusLineAndFollowsTheCursor) {
  TextScreen s;
  s.reset(50);
  for (int r = 1; r <= 50; ++r) {
    s.goto_xy(1, r);
    s.set_attr(static_cast<std::uint8_t>(r % 15 + 1));
    s.write("row " + std::to_string(r));
  }
  s.set_window(1, 1, 80, 49);
  Terminal term(24, 80);
  auto shown = [&](int top) { return [top](int t) { return t == 23 ? 50 : top + t; }; };

  s.goto_xy(5, 3);  // near the top: rows 1-23 above the status line
  term.draw(s);
  expect_shows(term, s, shown(1));
  expect_cursor_at(term, 2, 4);

  s.goto_xy(1, 40);  // below the viewport: it moves just far enough
  term.draw(s);
  expect_shows(term, s, shown(18));
  expect_cursor_at(term, 22, 0);

  s.goto_xy(1, 30);  // inside the viewport: it stays
  s.write("more");
  term.draw(s);
  expect_shows(term, s, shown(18));
  expect_cursor_at(term, 12, 4);

  s.set_window(1, 50, 80, 50);  // the status line is drawn; the viewport stays
  s.write("status");
  term.draw(s);
  expect_shows(term, s, shown(18));
  expect_cursor_at(term, 23, 6);

  s.set_window(1, 1, 80, 49);  // a row the first page holds: the view goes to the top
  s.goto_xy(1, 20);
  term.draw(s);
  expect_shows(term, s, shown(1));
  expect_cursor_at(term, 19, 0);

  s.goto_xy(1, 49);
  term.draw(s);
  expect_shows(term, s, shown(27));
  s.goto_xy(1, 25);  // up, but below the first page: just far enough
  term.draw(s);
  expect_shows(term, s, shown(25));
  expect_cursor_at(term, 0, 0);
}

TEST(TermRender, NarrowTerminalShowsTheLeftColumns) {
  TextScreen s;
  paint_sample(s);
  s.goto_xy(75, 10);
  Terminal term(25, 60);
  expect_no_raw_controls(term.draw(s));
  expect_shows(term, s);
  expect_cursor_at(term, 9, 59);
}

TEST(TermRender, BackToTwentyFiveRowsClearsTheRowsBelow) {
  TextScreen s;
  s.reset(50);
  for (int r = 1; r <= 50; ++r) s.put_cell(1, r, {'x', 0x07});
  Terminal term(50, 80);
  term.draw(s);
  s.reset(25);  // the text mode of the start is restored
  s.write("C:\\>");
  term.draw(s);
  expect_shows(term, s);
  for (int t = 25; t < 50; ++t) EXPECT_EQ(term.cell(t, 0).glyph, 0u) << "terminal row " << t;
}

TEST(TermRender, GlyphTableRoundTrip) {
  // Every byte from 80h up comes back from its glyph, as typed UTF-8 does.
  for (int b = 0x80; b < 0x100; ++b)
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(b))), b) << b;
  EXPECT_EQ(cp437_to_unicode(1), U'\u263A');
  EXPECT_EQ(cp437_to_unicode(127), U'\u2302');
  EXPECT_EQ(unicode_to_cp437(U'\u263A'), -1);  // a glyph of the control range is no key
}

}  // namespace
