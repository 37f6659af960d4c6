// The renderer's use of the terminal's own erase and scroll, round trip
// through libvterm: after each change the terminal shows every cell as the
// screen holds it (glyph, colours, blink), the bytes use the sequence meant
// for that change, and they stay within what that sequence costs.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/pc/colours.h"
#include "platform/pc/cp437.h"
#include "platform/pc/text_screen.h"
#include "platform/terminal/term_render.h"
#include "support/vterm_screen.h"

// The cases below are tables laid out by hand, one case a row.
// clang-format off

namespace {

// A terminal together with the renderer state that must outlive a draw. frame records what the
// terminal already shows, so the second draw of a case sends only the changes, provided that both
// go through the same Vt.
struct Vt {
  TerminalScreen terminal;
  TermSize size;
  TermFrame frame;
  TermOutput out;
  explicit Vt(TermSize s) : terminal(s.rows, s.cols), size(s) {}
  std::string draw(const TextScreen& s) {
    out.clear();
    render_frame(s, size, frame, out);
    std::string bytes(out.bytes, out.len);
    terminal.feed(bytes);
    return bytes;
  }
};

// Every shown cell against the screen row that terminal row t shows.
int cells_wrong(Vt& term, const TextScreen& s, const std::function<int(int)>& screen_row) {
  int cols = term.size.cols < TextScreen::kCols ? term.size.cols : TextScreen::kCols;
  int rows = term.size.rows < s.rows() ? term.size.rows : s.rows();
  int bad = 0;
  for (int t = 0; t < rows; ++t) {
    for (int c = 0; c < cols; ++c) {
      TerminalCell got = term.terminal.cell(t + 1, c + 1);
      Cell want = s.cell(c + 1, screen_row(t));
      // An erased cell may come back with glyph 0, which looks the same as a space.
      char32_t glyph = got.glyph == 0 ? U' ' : got.glyph;
      // The low four bits are the foreground, the next three the background and the top bit blink.
      // For 1Eh that is foreground 14, looked up as 8 + kPcToAnsiColour[6], on background 1.
      int fore = want.attr & 0x0F, back = (want.attr >> 4) & 0x07;
      int fore_index = fore < 8 ? kPcToAnsiColour[fore] : 8 + kPcToAnsiColour[fore - 8];
      bool ok = glyph == cp437_to_unicode(want.ch) && got.fore == fore_index &&
                got.back == kPcToAnsiColour[back] && got.blink == ((want.attr & 0x80) != 0);
      if (!ok && ++bad <= 3)
        ADD_FAILURE() << "terminal row " << t << " col " << c << " shows '" << char(glyph) << "'";
    }
  }
  return bad;
}

void text_page(TextScreen& s) {
  s.set_attr(0x07);
  for (int r = 1; r <= 24; ++r) {
    s.goto_xy(1, r);
    // Neighbouring rows differ in colour as well as in number, so a row moved to the wrong place
    // shows up.
    s.set_attr(static_cast<std::uint8_t>(r % 7 + 1));
    s.write("row " + std::to_string(r) + " of a page of text in the door's window");
  }
  // put_cell leaves the cursor alone; writing 80 characters to the last row would scroll the page.
  for (int c = 1; c <= 80; ++c) s.put_cell(c, 25, {'=', 0x70});
}

void lines(TextScreen& s, int n, std::uint8_t attr) {
  for (int i = 0; i < n; ++i) {
    s.set_attr(attr);
    // The break comes before the text, so from the bottom row each line scrolls once and the last
    // one stays there. The attribute is set first because the row scrolled in takes it.
    s.write("\r\nnew line " + std::to_string(i));
  }
}

// sequence shows which means the renderer chose, and budget that it did not repaint as well: 2000
// cells sent one by one would cost at least 2000 bytes.
struct Case {
  const char* what;
  TermSize size;
  int screen_rows;
  void (*before)(TextScreen&);  // drawn first; none for a first paint
  void (*change)(TextScreen&);  // then this is drawn
  const char* sequence;         // the sequence the change must use, "" for none
  std::size_t budget;           // most bytes the change may cost
};

const Case kCases[] = {
    {.what = "first paint of a mostly blank screen",
     .size = {25, 80},
     .screen_rows = 25,
     .before = nullptr,
     .change =
         [](TextScreen& s) {
           s.goto_xy(1, 3);
           s.set_attr(0x0E);
           s.write("Why would you like to chat with the sysop?");
           for (int c = 1; c <= 80; ++c) s.put_cell(c, 25, {' ', 0x70});
           s.goto_xy(1, 4);
         },
     .sequence = "\x1b[2J",
     .budget = 200},
    {.what = "clear of the whole screen in blue",
     .size = {25, 80},
     .screen_rows = 25,
     .before = text_page,
     .change =
         [](TextScreen& s) {
           s.set_window(1, 1, 80, 25);
           s.set_attr(0x1F);
           s.clear_window();
         },
     .sequence = "\x1b[2J",
     .budget = 16},
    {.what = "rest of a row erased",
     .size = {25, 80},
     .screen_rows = 25,
     .before = text_page,
     .change =
         [](TextScreen& s) {
           s.goto_xy(5, 7);
           s.set_attr(0x2F);
           s.clear_to_eol();
         },
     .sequence = "\x1b[K",
     .budget = 24},
    {.what = "blanks inside a row",
     .size = {25, 80},
     .screen_rows = 25,
     .before = text_page,
     .change =
         [](TextScreen& s) {
           // The text runs on past column 30, so erasing to the end of the row would lose some of
           // it. The expected X is the final byte of the erase-characters sequence, whose count
           // comes before it.
           for (int c = 3; c <= 30; ++c) s.put_cell(c, 9, {' ', 0x40});
         },
     .sequence = "X",
     .budget = 24},
    {.what = "window scrolled by one line",
     .size = {25, 80},
     .screen_rows = 25,
     .before =
         [](TextScreen& s) {
           text_page(s);
           s.set_window(1, 1, 80, 24);
           s.goto_xy(1, 24);
         },
     .change = [](TextScreen& s) { s.write("\r\n"); },
     .sequence = "\x1b[1;24r",
     .budget = 32},
    {.what = "scroll inside a window of a few rows, new lines in colour",
     .size = {25, 80},
     .screen_rows = 25,
     .before =
         [](TextScreen& s) {
           text_page(s);
           s.set_window(1, 5, 80, 15);
           // goto_xy counts within the window: its row 11 is screen row 15, the bottom of the
           // region.
           s.goto_xy(1, 11);
         },
     .change = [](TextScreen& s) { lines(s, 3, 0x1E); },
     .sequence = "\x1b[5;15r",
     .budget = 120},
    {.what = "scroll of a window narrower than the screen",
     .size = {25, 80},
     .screen_rows = 25,
     .before =
         [](TextScreen& s) {
           text_page(s);
           // A scroll region moves whole terminal rows and would drag along the text beside
           // columns 10 to 40, so no sequence is asked for and the budget leaves room to redraw
           // the cells.
           s.set_window(10, 3, 40, 12);
           s.goto_xy(1, 10);
         },
     .change = [](TextScreen& s) { lines(s, 2, 0x3F); },
     .sequence = "",
     .budget = 1500},
    {.what = "more scrolls than the screen keeps",
     .size = {25, 80},
     .screen_rows = 25,
     .before =
         [](TextScreen& s) {
           text_page(s);
           s.set_window(1, 1, 80, 24);
           s.goto_xy(1, 24);
         },
     .change =
         [](TextScreen& s) {
           for (int i = 0; i < 30; ++i) {
             lines(s, 1, static_cast<std::uint8_t>(i % 15 + 1));
             // The bottom moves between 24 and 23, so the scrolls do not add up to one scroll of
             // one region. set_window homes the cursor, hence the goto_xy before the next line.
             int bottom = 24 - i % 2;  // a window of another height every other line
             s.set_window(1, 1, 80, bottom);
             s.goto_xy(1, bottom);
           }
         },
     .sequence = "",
     .budget = 4000},
    {.what = "clear, text, then a scroll, in one picture",
     .size = {25, 80},
     .screen_rows = 25,
     .before = text_page,
     .change =
         [](TextScreen& s) {
           s.set_window(1, 1, 80, 25);
           s.set_attr(0x07);
           s.clear_window();
           s.set_window(1, 1, 80, 24);
           s.goto_xy(1, 24);
           // Two scrolls lift this line from row 24 to row 22 before anything is drawn, so the
           // renderer has to reach the right picture from clear, text and scrolls at once.
           s.write("last line");
           lines(s, 2, 0x0A);
         },
     .sequence = "\x1b[2J",
     .budget = 200},
    {.what = "terminal shorter than the screen, window scrolled",
     .size = {24, 80},
     .screen_rows = 50,
     .before =
         [](TextScreen& s) {
           for (int r = 1; r <= 49; ++r) {
             s.goto_xy(1, r);
             s.write("tall screen row " + std::to_string(r));
           }
           s.set_window(1, 1, 80, 49);
           // With the cursor on row 49, the 23 terminal rows above the status line show screen
           // rows 27 to 49, which is why the region is 1 to 23 and not 1 to 49.
           s.goto_xy(1, 49);
         },
     .change = [](TextScreen& s) { lines(s, 2, 0x0C); },
     .sequence = "\x1b[1;23r",
     .budget = 80},
    {.what = "terminal narrower than the screen, window scrolled",
     .size = {25, 60},
     .screen_rows = 25,
     .before =
         [](TextScreen& s) {
           text_page(s);
           s.set_window(1, 1, 80, 24);
           s.goto_xy(1, 24);
         },
     .change = [](TextScreen& s) { lines(s, 1, 0x07); },
     .sequence = "\x1b[1;24r",
     .budget = 40},
};

TEST(TermRenderErase, EachChangeUsesTheTerminalsOwnErase) {
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    TextScreen s;
    s.reset(k.screen_rows);
    Vt term(k.size);
    if (k.before != nullptr) {
      k.before(s);
      term.draw(s);
    }
    k.change(s);
    std::string bytes = term.draw(s);
    // An empty sequence asks for nothing in particular; it does not forbid one.
    if (*k.sequence != 0) {
      EXPECT_NE(bytes.find(k.sequence), std::string::npos);
    }
    EXPECT_LE(bytes.size(), k.budget);
    int rows = s.rows();
    int top = term.frame.view_top;
    EXPECT_EQ(cells_wrong(term, s, [&](int t) {
                if (term.size.rows >= rows) return t + 1;
                // On a shorter terminal the last row shows the screen's last row and the others
                // count from view_top: with 24 rows and a top of 27, t = 22 gives 49 and t = 23
                // gives 50.
                return t == term.size.rows - 1 ? rows : top + t;
              }),
              0);
    EXPECT_EQ(term.draw(s), "");  // the picture is whole: nothing more to send
  }
}

}  // namespace
