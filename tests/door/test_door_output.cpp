// Door output: what the caller receives and what the local console shows.
#include <gtest/gtest.h>

#include "comm/port.h"
#include "door/door_context.h"
#include "door/door_output.h"
#include "support/test_pc.h"

namespace {

// Colour is on for both sides and the status line is off, so the sent bytes and the screen hold
// only what the test's own output calls put there.
class DoorOutputTest : public DoorTest {
 protected:
  DoorOutputTest() {
    door.ansi_colour = 1;
    door.local_colour = 1;
    door.status_line_enabled = 0;
    caller_on_line();
  }
  // Refers to the live buffer, which grows through the whole test; a test that checks one step
  // alone clears sent first.
  const std::string& caller() { return pc_.fossil.sent; }
  Cell cell(int col, int row) { return pc_.screen.cell(col, row); }
};

struct CallerBytesCase {
  const char* what;
  std::function<void()> act;
  std::string bytes;
};

// The rows share one door, so settings carry over from row to row; only the sent bytes are
// cleared. Colour 140 is 128 + 12, blink plus light red, hence 1;31;5. Background 9 loses its
// bright bit, 9 - 8 = 1, and goes out as 44; 8 becomes 0, sent as 40.
TEST_F(DoorOutputTest, CallerBytesOfEachOperation) {
  const CallerBytesCase cases[] = {
      {"goto row first", [] { door_goto(1, 5); }, "\x1b[5;1f"},
      {"goto column 2 row 7", [] { door_goto(2, 7); }, "\x1b[7;2f"},
      {"grey foreground", [] { set_fore_colour(7); }, "\x1b[0;37m"},
      {"white is bold grey", [] { set_fore_colour(15); }, "\x1b[1;37m"},
      {"light blue", [] { set_fore_colour(9); }, "\x1b[1;34m"},
      {"brown", [] { set_fore_colour(6); }, "\x1b[0;33m"},
      {"blinking light red", [] { set_fore_colour(140); }, "\x1b[1;31;5m"},
      {"blue background", [] { set_back_colour(1); }, "\x1b[44m"},
      {"bright background falls back", [] { set_back_colour(9); }, "\x1b[44m"},
      {"dark grey background is black", [] { set_back_colour(8); }, "\x1b[40m"},
      {"clear is the form feed, then the ANSI clear", [] { door_clear_screen(); },
       "\x0c\x1b[2J\x1b[H"},
      {"clear with ff is one form feed",
       [] {
         // Stays 0 for the rows below, so the row expecting the full ANSI clear has to come before
         // this one.
         door.caller_ansi_clear = 0;
         door_clear_screen();
       },
       "\x0c"},
      {"text", [] { door_write("Hi\a"); }, "Hi\a"},
      {"line", [] { door_write_line("Hi"); }, "Hi\r\n"},
      {"empty text sends nothing", [] { door_write(""); }, ""},
  };
  for (const auto& c : cases) {
    pc_.fossil.sent.clear();
    c.act();
    EXPECT_EQ(caller(), c.bytes) << c.what;
  }
}

TEST_F(DoorOutputTest, BackgroundNineSetsCurrentBackToOne) {
  set_back_colour(9);
  EXPECT_EQ(door.current_back, 1);
  EXPECT_EQ(cell(1, 1).attr, 0x07);  // nothing written yet
  door_write("x");
  EXPECT_EQ(cell(1, 1).attr >> 4, 1);
}

TEST_F(DoorOutputTest, ColourSeenLocallyWithBlink) {
  set_fore_colour(140);
  door_write("E");
  EXPECT_EQ(cell(1, 1).attr, 0x8C);  // light red, blinking
}

TEST_F(DoorOutputTest, AnsiColourOffChangesNothingAnywhere) {
  door.ansi_colour = 0;
  // Differs from the 14 set next, so a colour recorded despite the switch would show.
  door.current_fore = 3;
  set_fore_colour(14);
  set_back_colour(2);
  door_write("x");
  EXPECT_EQ(caller(), "x");
  EXPECT_EQ(door.current_fore, 3);
  EXPECT_EQ(cell(1, 1).attr, 0x07);
}

// local_colour governs the screen alone: the caller still gets 1;31 for colour 12, and local_fore
// records it while the cell keeps 0x07.
TEST_F(DoorOutputTest, MonoKeepsLocalColoursButRecordsThem) {
  door.local_colour = 0;
  set_fore_colour(12);
  door_write("x");
  EXPECT_EQ(caller(), "\x1b[1;31mx");
  EXPECT_EQ(cell(1, 1).attr, 0x07);
  EXPECT_EQ(door.local_fore, 12);
}

TEST_F(DoorOutputTest, LocalModeSendsNothingButShowsEverything) {
  door.local_mode = 1;
  set_fore_colour(10);
  door_goto(3, 2);
  door_write_line("local");
  door_clear_screen();
  door_write("after");
  EXPECT_EQ(caller(), "");
  // The clear homes the cursor, so the text lands in row 1, and colour 10 outlives the clear.
  EXPECT_EQ(screen_row(pc_.screen, 1), "after");
  EXPECT_EQ(cell(1, 1).attr, 0x0A);
}

TEST_F(DoorOutputTest, QuietModeKeepsBellsForTheCallerOnly) {
  door.quiet_mode = 1;
  door_write("a\ab");
  door_write_line("\a");
  EXPECT_EQ(caller(), "a\ab\a\r\n");
  EXPECT_EQ(pc_.screen.bells(), 0u);
  EXPECT_EQ(screen_row(pc_.screen, 1), "ab");
}

// A line and its end share 255 bytes: 254 + 2 is one too many, so the line feed goes; after 255
// neither byte fits.
TEST_F(DoorOutputTest, LongLineLosesItsLineEndForTheCaller) {
  std::string t254(254, 'x'), t255(255, 'y');
  door_write_line(t254);
  EXPECT_EQ(caller(), t254 + "\r");
  pc_.fossil.sent.clear();
  door_write_line(t255);
  EXPECT_EQ(caller(), t255);
}

TEST_F(DoorOutputTest, MorePromptAfterTheTwentyThirdLine) {
  door_clear_screen();
  // Typed ahead: plain output leaves it waiting, so the count falling from 1 to 0 shows that the
  // prompt has read it.
  pc_.keyboard.type("z");
  for (int i = 1; i <= 22; ++i) door_write_line("line");
  EXPECT_EQ(pc_.keyboard.waiting(), 1u);  // no prompt yet
  door_write_line("line 23");
  EXPECT_EQ(pc_.keyboard.waiting(), 0u);  // the prompt took the key
  EXPECT_NE(caller().find("line 23\r\n<More>\b\b\b\b\b\b"), std::string::npos);
  // Locally the prompt is erased; for the caller it stays under the cursor.
  EXPECT_EQ(screen_row(pc_.screen, 24), "");
  EXPECT_EQ(door.lines_since_input, 1);
  for (int i = 1; i <= 22; ++i) door_write_line("more");
  // The search starts one past the first prompt, so npos means no second one was sent.
  EXPECT_EQ(caller().find("<More>", caller().find("<More>") + 1), std::string::npos);
}

TEST_F(DoorOutputTest, NumberText) {
  EXPECT_EQ(number_text(0), "0");
  EXPECT_EQ(number_text(-32768), "-32768");
  EXPECT_EQ(number_text(1234), "1234");
}

}  // namespace
