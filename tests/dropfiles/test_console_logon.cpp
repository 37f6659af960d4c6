/*
 * Drives the two logons that need no drop file, the local one typed at the console and the sysop's
 * fast one, and checks the screen and the global door record. Unlike the drop-file reader tests,
 * these go through load_drop_file, so the names arrive already upper-cased. Keys and arguments
 * must be in place before the logon starts, and a test that runs several logons puts back the
 * fields and the screen it compares.
 */
#include <string>
#include <vector>

#include "door/door_context.h"
#include "dropfiles/drop_readers.h"
#include "start/door_start.h"
#include "support/test_pc.h"

namespace {

// 31 columns between the corners, the width of the title text in each box.
const std::string kTop = "\xDA" + std::string(31, '\xC4') + "\xBF";
const std::string kBottom = "\xC0" + std::string(31, '\xC4') + "\xD9";

class ConsoleLogonTest : public DoorTest {
 protected:
  // The limit of 999 is well above the 120 minutes both logons give, so the tests see that figure
  // itself.
  ConsoleLogonTest() {
    door.sysop_first_name = "Zento";
    door.sysop_last_name = "Marlu";
    door.max_time_minutes = 999;
  }
  // The logons are read as the door reads them, names upper-cased after.
  void logon(BbsType type) {
    // The type has to be set first, as load_drop_file takes no argument.
    door.bbs_type = static_cast<std::uint8_t>(type);
    load_drop_file();
  }
  void local_logon(const std::string& keys, std::vector<std::string> args = {}) {
    pc_.process.args = std::move(args);
    pc_.keyboard.type(keys);
    logon(BbsType::Local);
  }
};

TEST_F(ConsoleLogonTest, LocalLogonScreen) {
  local_logon("john\rsmith\r");
  EXPECT_EQ(screen_text(pc_.screen),
            "\n" + kTop + "\n\xB3          Local Logon          \xB3\n" + kBottom +
                "\n\n"
                "Please enter your name below (or leave blank for Zento Marlu):\n"
                ">john\n"
                "Please enter your last name:\n"
                ">smith");
  // The Enter after "smith" moved the cursor to an empty row, which the text above does not show.
  EXPECT_EQ(pc_.screen.cursor_row(), 10);
  EXPECT_EQ(pc_.screen.cursor_col(), 1);
  EXPECT_EQ(door.local_mode, 1);
  EXPECT_EQ(door.graphics_level, 3);
  EXPECT_EQ(door.time_limit_minutes, 120);
  EXPECT_EQ(door.access_level, 255);
}

TEST_F(ConsoleLogonTest, TypedNamesSplitAtSpaces) {
  struct Case {
    std::string keys;  // the name line, then the last-name answer if asked
    std::string first, last;
    bool asked;
  } cases[] = {
      {"\r", "ZENTO", "MARLU", false},
      {"john\rsmith\r", "JOHN", "SMITH", true},
      {"john  smith\r", "JOHN", "SMITH", false},
      {"mary ann smith\r", "MARY", "ANNSMITH", false},
      {" john\r", "", "JOHN", false},
      {"   \rdoe\r", "", "DOE", true},
      {"john\rvan dyke\r", "JOHN", "VAN DYKE", true},
      {"john\r\r", "JOHN", "", true},  // asked once only
      {"john smith \r", "JOHN", "SMITH", false},
      {"j\xe9r\xf4me\r\xe9lan\r", "J\xe9R\xf4ME", "\xe9LAN", true},
      {"jo\bohn doe\r", "JOHN", "DOE", false},  // the console's backspace
      {std::string(40, 'a') + " " + std::string(40, 'b') + "\r", std::string(30, 'A'),
       std::string(30, 'B'), false},
  };
  // "OLD" shows up if a logon leaves a name unset. Spaces alone are not a blank answer: they give
  // an empty first name and the second question, not the sysop's name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    door.user_first_name = "OLD";
    door.user_last_name = "OLD";
    local_logon(c.keys);
    EXPECT_EQ(door.user_first_name.view(), c.first);
    EXPECT_EQ(door.user_last_name.view(), c.last);
    // A key left over would answer the next case's first question.
    EXPECT_EQ(pc_.keyboard.waiting(), 0u);
    bool asked = screen_text(pc_.screen).find("Please enter your last name:") != std::string::npos;
    EXPECT_EQ(asked, c.asked);
    // Otherwise the last-name question of one case would still be found in the next.
    pc_.screen.reset(25);
  }
}

TEST_F(ConsoleLogonTest, NodeFromANumericFirstWord) {
  struct Case {
    std::vector<std::string> args;
    int node;  // start value 5; 0 becomes 1 as for every logon
  } cases[] = {
      {{"3"}, 3},   {{"0"}, 5},    {{"-2"}, 5},  {{"/L"}, 5},    {{"/L", "3"}, 5},
      {{"$C"}, 12}, {{"300"}, 44}, {{"256"}, 1}, {{"40000"}, 5}, {{}, 5},
  };
  // The node is kept in one byte: 300 is 256 + 44 and gives 44, and 256 gives 0, which becomes 1.
  // "$C" is read as hexadecimal, 12. Zero, negative numbers, 40000 and a first word that is no
  // number leave the 5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    door.node_number = 5;
    local_logon("\r", c.args);
    EXPECT_EQ(door.node_number, c.node);
  }
}

TEST_F(ConsoleLogonTest, SysopFastLogon) {
  door.sysop_first_name = "jo";
  door.sysop_last_name = "doe";
  // A low start value, so the 255 below must come from the logon.
  door.access_level = 1;
  logon(BbsType::Sysop);
  EXPECT_EQ(screen_text(pc_.screen), "\n" + kTop + "\n\xB3        Sysop Fast Logon       \xB3\n" +
                                         kBottom + "\n\nAssuming user name of : JO DOE");
  EXPECT_EQ(door.user_first_name, "JO");
  EXPECT_EQ(door.user_last_name, "DOE");
  // Upper-casing works on the caller's copy; the sysop's own name keeps its case.
  EXPECT_EQ(door.sysop_first_name, "jo");
  EXPECT_EQ(door.local_mode, 1);
  EXPECT_EQ(door.graphics_level, 3);
  EXPECT_EQ(door.time_limit_minutes, 120);
  EXPECT_EQ(door.access_level, 255);
  // The keyboard is not even polled: this logon asks nothing.
  EXPECT_EQ(pc_.keyboard.tests_made, 0u);
}

}  // namespace
