/*
 * Draws the system information screen from the global door context and compares the text screen's
 * rows with literal strings. The fixture loads one known caller into the context; the tests then
 * change single fields, call show_system_info() and read the rows back through screen_row(). Row
 * numbers count from 1, and trailing blanks are trimmed before the comparison.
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
  // DoorTest's constructor has already reset the door context by now, so these values are not
  // wiped again.
  SystemInfoTest() { fill(); }
  // Also run before each case of the Values test. A case that changes a field not set here would
  // leak into the cases after it, so such a field must be added.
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
  std::string row(int n) const { return screen_row(pc_.screen, n); }
};

TEST_F(SystemInfoTest, AllRows) {
  show_system_info();
  // The title with its outer spaces is 28 characters wide, which is why the frame has 28 line
  // characters between its corners.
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
  for (int r = 1; r <= 18; ++r) EXPECT_EQ(row(r), expected[r - 1]) << "row " << r;
  EXPECT_EQ(pc_.screen.cursor_row(), 19);
  // One pause of 250 ms and, below, not a single key test: the screen does not wait for the
  // caller.
  EXPECT_EQ(pc_.clock.pauses, std::vector<unsigned>{250});
  EXPECT_EQ(pc_.keyboard.tests_made, 0u);
}

TEST_F(SystemInfoTest, Values) {
  // The setters capture nothing, so they convert to plain function pointers, and they work on the
  // global door. The node digit in the file name is one character counted up from '0': node 10
  // gives ':' (48 + 10 = 58) and node 12 gives '<' (60).
  struct Case {
    const char* what;
    void (*set)();
    int row;
    std::string text;
  } cases[] = {
      {"node 12", [] { door.node_number = 12; }, 16, "Drop file...: DORINFO<.DEF"},
      {"node 10", [] { door.node_number = 10; }, 16, "Drop file...: DORINFO:.DEF"},
      {"node 12 number", [] { door.node_number = 12; }, 13, " Node number: 12"},
      {"rbbs", [] { door.bbs_type = 7; }, 15, "Software....: RBBS 16+"},
      {"local type", [] { door.bbs_type = 1; }, 15, "Software....: Local"},
      {"local drop", [] { door.bbs_type = 1; }, 16, "Drop file...: n/a"},
      {"unassigned", [] { door.bbs_type = 6; }, 16, "Drop file...:"},
      {"outside the tables", [] { door.bbs_type = static_cast<std::uint8_t>(kBbsTypeCount); }, 15,
       "Software....:"},
      {"outside the tables", [] { door.bbs_type = 255; }, 16, "Drop file...:"},
      {"door.sys keeps x-free", [] { door.bbs_type = 11; }, 16, "Drop file...: DOOR.SYS"},
      {"door32 software", [] { door.bbs_type = 14; }, 15, "Software....: DOOR32"},
      {"door32 drop file", [] { door.bbs_type = 14; }, 16, "Drop file...: DOOR32.SYS"},
      {"local", [] { door.local_mode = 1; }, 7, "       Local: TRUE"},
      {"local 2", [] { door.local_mode = 2; }, 7, "       Local: TRUE"},
      {"speed", [] { door.baud_rate = 38400; }, 6, "   Baud rate: 38400"},
      {"speed max", [] { door.baud_rate = 65535; }, 6, "   Baud rate: 65535"},
      {"speed past a word", [] { door.baud_rate = 115200; }, 6, "   Baud rate: 115200"},
      {"speed widest", [] { door.baud_rate = 4294967295u; }, 6, "   Baud rate: 4294967295"},
      // The file actually read: DORINFO1.DEF when the node had none of its own.
      {"node 2 read dorinfo1",
       [] {
         // Without the fallback flag node 2 shows DORINFO2.DEF, as a later case checks.
         door.node_number = 2;
         door.drop_file_fallback = 1;
       },
       16, "Drop file...: DORINFO1.DEF"},
      {"node 12 read dorinfo1",
       [] {
         // The flag also overrides the '<' that node 12 would otherwise put in the name.
         door.node_number = 12;
         door.drop_file_fallback = 1;
       },
       16, "Drop file...: DORINFO1.DEF"},
      {"node 2 own file", [] { door.node_number = 2; }, 16, "Drop file...: DORINFO2.DEF"},
      {"time", [] { door.time_limit_minutes = -3; }, 9, "   Time left: -3"},
      {"access", [] { door.access_level = 65000; }, 12, "Access level: 65000"},
      {"empty path", [] { door.drop_path.clear(); }, 17, "Drop Path...:"},
      {"empty names",
       [] {
         // With both names empty the space between them is trimmed too, so only the label is left.
         door.user_first_name.clear();
         door.user_last_name.clear();
       },
       11, "        User:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fill();
    c.set();
    // Starts again on an empty screen, so that the row numbers hold for each case.
    pc_.screen.reset(25);
    show_system_info();
    EXPECT_EQ(row(c.row), c.text);
  }
}

TEST_F(SystemInfoTest, SysopAdjustmentsDoNotShow) {
  // The row shows the limit of 60 alone, with the 4 minutes neither added nor taken off.
  door.time_adjust_minutes = 4;
  show_system_info();
  EXPECT_EQ(row(9), "   Time left: 60");
}

}  // namespace
