/*
 * Draws the system information screen on the in-memory PC from hand-set door fields and compares
 * it row by row. One test checks the whole layout from the standard values of fill(); the table of
 * cases then changes a field or two at a time and looks at the one row that should follow. Because
 * door is a global, each case puts the standard values back and resets the screen before it draws.
 */
#include <string>
#include <vector>

#include "door/door_context.h"
#include "dropfiles/drop_readers.h"
#include "start/system_info.h"
#include "support/test_pc.h"

namespace {

class SystemInfoTest : public DoorTest {
 protected:
  SystemInfoTest() { fill(); }
  // Apart from the constructor so that the table test can call it again: a case's change, such as
  // node 12, would otherwise carry over into the cases after it.
  void fill() {
    door.baud_rate = 2400;
    door.local_mode = 0;
    door.graphics_level = 3;
    door.time_limit_minutes = 60;
    door.com_port = 2;
    door.user_first_name = "JOHN";
    door.user_last_name = "SMITH";
    door.access_level = 10;
    door.node_number = 1;
    door.bbs_type = static_cast<std::uint8_t>(BbsType::Qbbs);
    door.drop_path = "C:\\BBS\\";
    door.drop_file_fallback = 0;
  }
  // Rows count from 1 and come without their trailing blanks, so a label with an empty value is
  // expected to end at its colon.
  std::string row(int n) const { return screen_row(pc_.screen, n); }
};

TEST_F(SystemInfoTest, AllRows) {
  show_system_info();
  // The frame is 30 columns wide: 28 line characters between two corners, matching the 28
  // characters of the title with its blank on either side.
  const std::vector<std::string> expected = {
      "",
      "\xDA" + std::string(28, '\xC4') + "\xBF",
      "\xB3 Current System Information \xB3",
      "\xC0" + std::string(28, '\xC4') + "\xD9",
      "",
      "   Baud rate: 2400",
      "       Local: FALSE",
      "    Graphics: 3",
      "   Time left: 60",
      "    Com Port: 2",
      "        User: JOHN SMITH",
      "Access level: 10",
      " Node number: 1",
      "",
      "Software....: QBBS",
      "Drop file...: DORINFO1.DEF",
      "Drop Path...: C:\\BBS\\",
      "",
  };
  // Screen rows start at 1 and the vector at 0, so row 18 is compared with expected[17].
  for (int r = 1; r <= 18; ++r) EXPECT_EQ(row(r), expected[r - 1]) << "row " << r;
  // The cursor rests on the row below the last one compared, where later output goes on.
  EXPECT_EQ(pc_.screen.cursor_row(), 19);
  EXPECT_EQ(pc_.clock.pauses, std::vector<unsigned>{250});
  // The screen stays up for one 250 ms pause and does not poll for a key to go on.
  EXPECT_EQ(pc_.keyboard.tests_made, 0u);
}

TEST_F(SystemInfoTest, Values) {
  // The node in a DORINFO name is one character counted up from '0', which runs past '9' for
  // two-digit nodes: 10 gives ':' and 12 gives '<', while the node row still shows 12 in full.
  // Types 6, kBbsTypeCount and 255 have no name to show, so just the label is left. The speeds
  // reach 4294967295, the largest 32-bit value, to show that the number is not cut to 16 bits.
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas capture nothing and write to the global
    // door.
    void (*set)();
    int row;
    std::string text;
  } cases[] = {
      {.what = "node 12",
       .set = [] { door.node_number = 12; },
       .row = 16,
       .text = "Drop file...: DORINFO<.DEF"},
      {.what = "node 10",
       .set = [] { door.node_number = 10; },
       .row = 16,
       .text = "Drop file...: DORINFO:.DEF"},
      {.what = "node 12 number",
       .set = [] { door.node_number = 12; },
       .row = 13,
       .text = " Node number: 12"},
      {.what = "rbbs",
       .set = [] { door.bbs_type = 7; },
       .row = 15,
       .text = "Software....: RBBS 16+"},
      {.what = "local type",
       .set = [] { door.bbs_type = 1; },
       .row = 15,
       .text = "Software....: Local"},
      {.what = "local drop",
       .set = [] { door.bbs_type = 1; },
       .row = 16,
       .text = "Drop file...: n/a"},
      {.what = "unassigned", .set = [] { door.bbs_type = 6; }, .row = 16, .text = "Drop file...:"},
      {.what = "outside the tables",
       .set = [] { door.bbs_type = static_cast<std::uint8_t>(kBbsTypeCount); },
       .row = 15,
       .text = "Software....:"},
      {.what = "outside the tables",
       .set = [] { door.bbs_type = 255; },
       .row = 16,
       .text = "Drop file...:"},
      {.what = "door.sys keeps x-free",
       .set = [] { door.bbs_type = 11; },
       .row = 16,
       .text = "Drop file...: DOOR.SYS"},
      {.what = "door32 software",
       .set = [] { door.bbs_type = 14; },
       .row = 15,
       .text = "Software....: DOOR32"},
      {.what = "door32 drop file",
       .set = [] { door.bbs_type = 14; },
       .row = 16,
       .text = "Drop file...: DOOR32.SYS"},
      {.what = "local", .set = [] { door.local_mode = 1; }, .row = 7, .text = "       Local: TRUE"},
      {.what = "local 2",
       .set = [] { door.local_mode = 2; },
       .row = 7,
       .text = "       Local: TRUE"},
      {.what = "speed",
       .set = [] { door.baud_rate = 38400; },
       .row = 6,
       .text = "   Baud rate: 38400"},
      {.what = "speed max",
       .set = [] { door.baud_rate = 65535; },
       .row = 6,
       .text = "   Baud rate: 65535"},
      {.what = "speed past a word",
       .set = [] { door.baud_rate = 115200; },
       .row = 6,
       .text = "   Baud rate: 115200"},
      {.what = "speed widest",
       .set = [] { door.baud_rate = 4294967295u; },
       .row = 6,
       .text = "   Baud rate: 4294967295"},
      // The file actually read: DORINFO1.DEF when the node had none of its own.
      {.what = "node 2 read dorinfo1",
       .set =
           [] {
             // With the fallback flag at 0 this node would show DORINFO2.DEF; the flag makes the
             // row name the shared file instead.
             door.node_number = 2;
             door.drop_file_fallback = 1;
           },
       .row = 16,
       .text = "Drop file...: DORINFO1.DEF"},
      {.what = "node 12 read dorinfo1",
       .set =
           [] {
             // The flag also wins over a two-digit node, so '<' does not appear here.
             door.node_number = 12;
             door.drop_file_fallback = 1;
           },
       .row = 16,
       .text = "Drop file...: DORINFO1.DEF"},
      {.what = "node 2 own file",
       .set = [] { door.node_number = 2; },
       .row = 16,
       .text = "Drop file...: DORINFO2.DEF"},
      {.what = "time",
       .set = [] { door.time_limit_minutes = -3; },
       .row = 9,
       .text = "   Time left: -3"},
      {.what = "access",
       .set = [] { door.access_level = 65000; },
       .row = 12,
       .text = "Access level: 65000"},
      {.what = "empty path",
       .set = [] { door.drop_path.clear(); },
       .row = 17,
       .text = "Drop Path...:"},
      {.what = "empty names",
       .set =
           [] {
             // Both names are cleared, so whatever blank separates them is trimmed by row() and
             // the label stands alone.
             door.user_first_name.clear();
             door.user_last_name.clear();
           },
       .row = 11,
       .text = "        User:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Standard values first, then the case's change; the other way round fill() would undo the
    // change.
    fill();
    c.set();
    // A fresh screen puts the rows back at their fixed numbers and keeps the text of the case
    // before from matching.
    pc_.screen.reset(25);
    show_system_info();
    EXPECT_EQ(row(c.row), c.text);
  }
}

TEST_F(SystemInfoTest, SysopAdjustmentsDoNotShow) {
  // The limit of 60 is shown as it stands, neither raised to 64 nor lowered to 56 by the
  // adjustment.
  door.time_adjust_minutes = 4;
  show_system_info();
  EXPECT_EQ(row(9), "   Time left: 60");
}

}  // namespace
