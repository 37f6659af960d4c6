/*
 * Checks a TextScreen through its own calls, from writing text to reading back its cells, cursor,
 * window and raw memory. The write cases share one loop, which fences a small window with marker
 * cells before writing, so each case shows both what the text changed and what it left alone.
 * Every test starts from fresh screens, so none depends on another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/text_screen.h"
#include "support/test_pc.h"

// The cases below are tables laid out by hand, one case a row.
// clang-format off

namespace {

// The characters of columns x1..x2 of a row, as they are (no trimming).
std::string cells(const TextScreen& s, int row, int x1, int x2) {
  std::string t;
  // Positions count from 1 on the whole screen, whatever the window, and cell takes the column
  // before the row.
  for (int c = x1; c <= x2; ++c) t.push_back(static_cast<char>(s.cell(c, row).ch));
  return t;
}

struct WriteCase {
  const char* what;
  std::string text;          // written into the window 11..20 x 5..7, cursor home
  std::vector<std::string> rows;  // the window's three rows afterwards
  int where_x, where_y;      // the cursor afterwards, relative
};

// The window holds 10 by 3 cells, so 30 characters fill it exactly and the scroll follows the last
// one at once. After "ab" the column is 3, LF keeps it, and "cd" leaves the cursor at 5. Three
// backspaces from column 3 stop at 1 and erase nothing, so X replaces only the a. The control-byte
// strings need an explicit length because they begin with a NUL.
const std::vector<WriteCase> kWrites = {
    {.what = "wraps at the window's right edge",
     .text = "0123456789AB",
     .rows = {"0123456789", "AB        ", "          "},
     .where_x = 3,
     .where_y = 2},
    {.what = "the cell at the window's last position is written, then the window scrolls",
     .text = "0123456789abcdefghijABCDEFGHIJ",
     .rows = {"abcdefghij", "ABCDEFGHIJ", "          "},
     .where_x = 1,
     .where_y = 3},
    {.what = "scrolls only the window",
     .text = "one\r\ntwo\r\nthree\r\nfour",
     .rows = {"two       ", "three     ", "four      "},
     .where_x = 5,
     .where_y = 3},
    {.what = "backspace moves left and stops at the edge",
     .text = "ab\b\b\bX",
     .rows = {"Xb        ", "          ", "          "},
     .where_x = 2,
     .where_y = 1},
    {.what = "CR goes to the window's first column",
     .text = "abc\rX",
     .rows = {"Xbc       ", "          ", "          "},
     .where_x = 2,
     .where_y = 1},
    {.what = "LF moves down, not back",
     .text = "ab\ncd",
     .rows = {"ab        ", "  cd      ", "          "},
     .where_x = 5,
     .where_y = 2},
    {.what = "BEL leaves no mark",
     .text = "a\ab",
     .rows = {"ab        ", "          ", "          "},
     .where_x = 3,
     .where_y = 1},
    {.what = "other control bytes are glyphs",
     .text = std::string("\x00\x01\t\x0c\x1b\x7f\xff", 7),
     .rows = {std::string("\x00\x01\t\x0c\x1b\x7f\xff   ", 10), "          ", "          "},
     .where_x = 8,
     .where_y = 1},
};

TEST(TextScreen, WritesFollowThePcConsole) {
  for (const WriteCase& c : kWrites) {
    TextScreen s;
    for (int col = 1; col <= 80; ++col) {
      s.put_cell(col, 4, {'^', 0x07});
      s.put_cell(col, 8, {'v', 0x07});
    }
    s.put_cell(10, 5, {'<', 0x07});
    s.put_cell(21, 5, {'>', 0x07});
    // set_window homes the cursor, so the text starts at screen cell 11,5 with no goto_xy.
    s.set_window(11, 5, 20, 7);
    s.write(c.text);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(cells(s, 5 + r, 11, 20), c.rows[r]) << c.what << ", row " << r;
    EXPECT_EQ(s.where_x(), c.where_x) << c.what;
    EXPECT_EQ(s.where_y(), c.where_y) << c.what;
    // Nothing outside the window moves.
    EXPECT_EQ(cells(s, 4, 1, 80), std::string(80, '^')) << c.what;
    EXPECT_EQ(cells(s, 8, 1, 80), std::string(80, 'v')) << c.what;
    EXPECT_EQ(s.cell(10, 5).ch, '<') << c.what;
    EXPECT_EQ(s.cell(21, 5).ch, '>') << c.what;
  }
}

TEST(TextScreen, BellsAndGenerationCountChanges) {
  TextScreen s;
  unsigned long g = s.generation();
  s.write("\a\a");
  EXPECT_EQ(s.bells(), 2u);
  EXPECT_NE(s.generation(), g);
  g = s.generation();
  s.goto_xy(5, 5);
  EXPECT_NE(s.generation(), g);
  g = s.generation();
  s.set_cursor_shape(0x20, 0);
  EXPECT_NE(s.generation(), g);
  EXPECT_FALSE(s.cursor_visible());
}

TEST(TextScreen, ScrolledInLineTakesTheCurrentAttribute) {
  TextScreen s;
  s.set_window(1, 1, 80, 2);
  s.set_attr(0x1E);
  // The second line break comes on the window's last row: b moves up to row 1 and a blank enters
  // row 2.
  s.write("a\r\nb\r\n");
  EXPECT_EQ(s.cell(1, 1).ch, 'b');
  EXPECT_EQ(s.cell(1, 2).ch, ' ');
  EXPECT_EQ(s.cell(1, 2).attr, 0x1E);
}

TEST(TextScreen, SetWindowRejectsAWindowThatDoesNotFit) {
  struct Bad {
    int x1, y1, x2, y2;
  };
  const Bad kBad[] = {
      {.x1 = 0, .y1 = 1, .x2 = 80, .y2 = 25}, {.x1 = 1, .y1 = 0, .x2 = 80, .y2 = 25},
      {.x1 = 1, .y1 = 1, .x2 = 81, .y2 = 25}, {.x1 = 1, .y1 = 1, .x2 = 80, .y2 = 26},
      {.x1 = 10, .y1 = 1, .x2 = 9, .y2 = 25}, {.x1 = 1, .y1 = 10, .x2 = 80, .y2 = 9}};
  for (const Bad& b : kBad) {
    TextScreen s;
    s.set_window(5, 5, 30, 20);
    // An accepted window would home the cursor, so a position other than 1,1 shows that the
    // refused call left it alone.
    s.goto_xy(3, 4);
    s.set_window(b.x1, b.y1, b.x2, b.y2);
    Window w = s.window();
    EXPECT_EQ(w.x1, 5);
    EXPECT_EQ(w.y1, 5);
    EXPECT_EQ(w.x2, 30);
    EXPECT_EQ(w.y2, 20);
    EXPECT_EQ(s.where_x(), 3);
    EXPECT_EQ(s.where_y(), 4);
  }
  // The lower limit is the current row count: 50 fits here, while 26 is refused on a screen of 25.
  TextScreen tall;
  tall.reset(50);
  tall.set_window(1, 1, 80, 50);
  EXPECT_EQ(tall.window().y2, 50);
}

TEST(TextScreen, TextMemoryIsTheCells) {
  TextScreen s;
  s.set_attr(0x4F);
  s.goto_xy(2, 1);
  s.write("Z");
  const std::uint8_t* m = s.memory();
  // Each cell takes two bytes, character then attribute, so column 2 of row 1 begins at offset 2.
  EXPECT_EQ(m[2], 'Z');
  EXPECT_EQ(m[3], 0x4F);
  EXPECT_EQ(screen_row(s, 1), " Z");
}

}  // namespace
