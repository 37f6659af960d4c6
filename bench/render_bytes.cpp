// Bytes the renderer sends to the sysop's terminal for typical changes of
// the text screen: one changed cell, whole repaints of several kinds of
// screen, a scroll. Prints the counts.
#include <cstdio>
#include <random>

#include "platform/pc/text_screen.h"
#include "platform/terminal/term_render.h"

namespace {

TermFrame frame;
TermOutput out;

std::size_t draw(const TextScreen& s, TermSize size = {25, 80}) {
  out.clear();
  render_frame(s, size, frame, out);
  return out.len;
}

std::size_t repaint(const TextScreen& s, TermSize size = {25, 80}) {
  frame.known = false;
  return draw(s, size);
}

void door_screen(TextScreen& s) {
  // What the door shows most: a boxed information screen, some lines of
  // text in two or three colours, the status line in reverse.
  s.reset(25);
  s.set_attr(0x07);
  s.clear_window();
  s.set_attr(0x0B);
  s.goto_xy(20, 3);
  s.write("\xDA");
  for (int i = 0; i < 38; ++i) s.write("\xC4");
  s.write("\xBF");
  for (int r = 4; r <= 12; ++r) {
    s.goto_xy(20, r);
    s.write("\xB3");
    s.set_attr(0x0F);
    s.write("  Caller     : JOHN SMITH            ");
    s.set_attr(0x0B);
    s.write("\xB3");
  }
  s.goto_xy(20, 13);
  s.write("\xC0");
  for (int i = 0; i < 38; ++i) s.write("\xC4");
  s.write("\xD9");
  s.set_attr(0x0E);
  s.goto_xy(1, 16);
  s.write("The sysop is being paged, please wait...");
  s.set_attr(0x07);
  s.goto_xy(1, 18);
  s.write("Break into Chat? ....................");
  for (int c = 1; c <= 80; ++c) s.put_cell(c, 25, {' ', 0x70});
  const char* status = " JOHN SMITH          Your Door Name (1)          Time left: 119 ";
  for (int i = 0; status[i]; ++i)
    s.put_cell(i + 1, 25, {static_cast<std::uint8_t>(status[i]), 0x70});
}

// What a terminal needs at least to show the screen from blank: ESC [2J,
// then for each run of cells that are not blank a cursor move (about 6
// bytes), a colour change wherever the colours change (about 8), and the
// glyphs themselves.
std::size_t ideal_paint(const TextScreen& s) {
  std::size_t n = 4;
  int pen = -1;
  for (int r = 1; r <= s.rows(); ++r) {
    bool in_run = false;
    for (int c = 1; c <= TextScreen::kCols; ++c) {
      Cell cell = s.cell(c, r);
      bool blank = cell.ch == ' ' && (cell.attr & 0x70) == 0;
      if (blank) {
        in_run = false;
        continue;
      }
      if (!in_run) n += 6;
      in_run = true;
      if (cell.attr != pen) n += 8;
      pen = cell.attr;
      n += cell.ch < 0x80 ? 1 : 3;
    }
  }
  return n;
}

// A mostly blank screen: one line of text on a cleared screen.
void mostly_blank(TextScreen& s) {
  s.reset(25);
  s.goto_xy(1, 2);
  s.set_attr(0x0E);
  s.write("Why would you like to chat with the sysop?");
}

void against_the_ideal(TextScreen& s) {
  std::printf(
      "\nagainst the ideal (bytes sent / a plain estimate of the least a terminal needs, goal)\n");
  mostly_blank(s);
  std::printf("  first paint, mostly blank screen   %6zu / %4zu   (goal < 200)\n", repaint(s),
              ideal_paint(s));
  door_screen(s);
  repaint(s);
  s.set_window(1, 1, 80, 25);
  s.set_attr(0x07);
  s.clear_window();
  std::printf("  full clear                         %6zu / %4d   (goal < 16)\n", draw(s), 4);
  door_screen(s);
  s.set_window(1, 1, 80, 24);
  s.goto_xy(1, 24);
  repaint(s);
  s.write("\r\n");
  std::printf("  one-line scroll of the window      %6zu / %4d   (goal < 32)\n", draw(s), 16);
  door_screen(s);
  s.goto_xy(18, 18);
  repaint(s);
  s.write("x");
  std::printf("  one changed cell (a typed key)     %6zu / %4d   (goal <= 12)\n", draw(s), 1);
  door_screen(s);
  std::printf("  repaint of the information screen  %6zu / %4zu   (goal <= 6144)\n", repaint(s),
              ideal_paint(s));
}

}  // namespace

int main() {
  TextScreen s;

  std::printf(
      "Terminal renderer, bytes sent (budgets: one cell <= 32, 80x25 repaint <= 16384)\n\n");

  // One changed cell, anywhere, any glyph and colour, with the cursor
  // elsewhere: the dearest single change.
  door_screen(s);
  repaint(s);
  std::mt19937 rng(1);
  std::size_t worst = 0, total = 0;
  const int kTrials = 20000;
  for (int i = 0; i < kTrials; ++i) {
    int col = static_cast<int>(rng() % 80) + 1, row = static_cast<int>(rng() % 25) + 1;
    Cell old = s.cell(col, row);
    Cell c{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    if (c.ch == old.ch && c.attr == old.attr) c.ch ^= 1;
    s.put_cell(col, row, c);
    std::size_t n = draw(s);
    total += n;
    if (n > worst) worst = n;
  }
  std::printf("one changed cell          worst %5zu   mean %7.1f   (%d random changes)\n", worst,
              static_cast<double>(total) / kTrials, kTrials);

  // A typed character: the cell at the cursor and the cursor one further.
  door_screen(s);
  s.goto_xy(18, 18);
  repaint(s);
  s.write("x");
  std::printf("one typed character       %5zu\n", draw(s));

  struct Screen {
    const char* what;
    void (*paint)(TextScreen&);
  };
  const Screen kScreens[] = {
      {"blank screen", [](TextScreen& t) { t.reset(25); }},
      {"door information screen", door_screen},
      {"text in one colour",
       [](TextScreen& t) {
         t.reset(25);
         for (int r = 1; r <= 25; ++r)
           for (int c = 1; c <= 80; ++c)
             t.put_cell(c, r, {static_cast<std::uint8_t>('A' + (r + c) % 26), 0x07});
       }},
      {"box glyphs, one colour",
       [](TextScreen& t) {
         t.reset(25);
         for (int r = 1; r <= 25; ++r)
           for (int c = 1; c <= 80; ++c) t.put_cell(c, r, {0xB1, 0x1E});
       }},
      {"colour per 8-cell run",
       [](TextScreen& t) {
         t.reset(25);
         for (int r = 1; r <= 25; ++r)
           for (int c = 1; c <= 80; ++c)
             t.put_cell(c, r,
                        {static_cast<std::uint8_t>('a' + c % 26),
                         static_cast<std::uint8_t>((r * 10 + c / 8) % 128)});
       }},
      {"every cell its own colour, 3-byte glyphs (worst)",
       [](TextScreen& t) {
         t.reset(25);
         for (int r = 1; r <= 25; ++r)
           for (int c = 1; c <= 80; ++c)
             t.put_cell(c, r, {0xB0, static_cast<std::uint8_t>((c % 2) ? 0x8F : 0x70 | (r % 7))});
       }},
  };
  std::printf("\nfull 80x25 repaint\n");
  for (const Screen& k : kScreens) {
    k.paint(s);
    std::printf("  %-48s %6zu\n", k.what, repaint(s));
  }

  door_screen(s);
  s.set_window(1, 1, 80, 24);
  s.goto_xy(1, 24);
  repaint(s);
  s.write("\r\n");
  std::printf("\nscroll of the window (24 rows) by one line  %6zu\n", draw(s));

  s.reset(50);
  for (int r = 1; r <= 50; ++r) {
    s.goto_xy(1, r);
    s.write("a line of text on a tall screen");
  }
  std::printf("50-row screen on a 24-row terminal, repaint %6zu\n", repaint(s, {24, 80}));
  against_the_ideal(s);
  return 0;
}
