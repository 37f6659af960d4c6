// The sysop's hot keys and the help screen.
#include <gtest/gtest.h>

#include "door/door_context.h"
#include "door/door_input.h"
#include "screen/screen_support.h"
#include "start/system_info.h"
#include "support/test_pc.h"
#include "sysop/hot_keys.h"

namespace {

// Drives the hot-key code through scripted keys and reads the results back from the screen model,
// the returned key or the halt code. The fixture builds on the fresh machine of DoorTest, marks
// the door local and installs the hot keys. Some tests then reach the help through door_read_key,
// as a sysop's keypress would, while others call show_hot_key_help or the lookup functions
// directly.
class HotKeyTest : public DoorTest {
 protected:
  HotKeyTest() {
    door.local_mode = 1;
    door.status_line_enabled = 0;
    screen_support_startup();
    install_hot_keys(show_system_info);
  }
};

TEST_F(HotKeyTest, ScanCodesToLetters) {
  // Scan codes follow key positions, so the cases take the ends of the letter rows and their
  // neighbours: 25 gives P but 26 gives 0, and 44 gives Z but 43 gives 0.
  const std::pair<int, char> cases[] = {{16, 'Q'}, {25, 'P'}, {30, 'A'}, {35, 'H'}, {38, 'L'},
                                        {44, 'Z'}, {49, 'N'}, {50, 'M'}, {15, 0},   {26, 0},
                                        {43, 0},   {51, 0},   {59, 0},   {0, 0}};
  for (auto [scan, letter] : cases)
    EXPECT_EQ(key_scan_letter(static_cast<std::uint8_t>(scan)), letter) << scan;
}

TEST_F(HotKeyTest, UnboundAndUnlettteredKeysPassUnchanged) {
  // 49 and 50 have letters (N and M) but no action; 15 and 59 have no letter at all.
  for (int scan : {49, 50, 15, 59, 72, 17}) {
    std::uint8_t k = static_cast<std::uint8_t>(scan);
    dispatch_hot_key(k);
    EXPECT_EQ(k, scan);
  }
}

TEST_F(HotKeyTest, HelpScreenThenTheScreenComesBack) {
  pc_.screen.write("what was there");
  pc_.screen.goto_xy(9, 4);
  pc_.keyboard.press_extended(35);  // ALT-H
  pc_.keyboard.type(" k");          // the space answers the help, k is read
  EXPECT_EQ(door_read_key(), 'k');
  // The stand-by line was written before the screen was saved; the cursor
  // comes back after it.
  EXPECT_EQ(screen_row(pc_.screen, 1), "what was there");
  // From column 9 of row 4 the message first breaks to row 5, and its own line end leaves the
  // cursor at column 1 of row 6.
  EXPECT_EQ(screen_row(pc_.screen, 5), "Sysop using system, please stand-by....");
  EXPECT_EQ(pc_.screen.where_x(), 1);
  EXPECT_EQ(pc_.screen.where_y(), 6);
}

// The sysop may read the help at leisure; a caller who hangs up meanwhile
// ends the call, the sysop's key not needed.
TEST_F(HotKeyTest, HangUpDuringTheHelpScreenEndsTheCall) {
  caller_on_line();
  pc_.keyboard.press_extended(35);  // ALT-H
  unsigned long tests = 0;
  pc_.keyboard.on_test = [&] {
    if (++tests == 50) pc_.fossil.carrier = false;
  };
  EXPECT_EQ(run_until_halt([] { door_read_key(); }), 0);
  // The handler refers to the local tests, and the keyboard outlives this body.
  pc_.keyboard.on_test = nullptr;
  EXPECT_NE(screen_text(pc_.screen).find("Carrier Dropped, returning to BBS."), std::string::npos);
}

TEST_F(HotKeyTest, HelpScreenContents) {
  std::vector<std::string> rows;
  std::uint8_t alt_attr = 0, label_attr = 0;
  // Runs just before the answering key is read, while the help is still displayed.
  pc_.keyboard.on_read = [&] {
    for (int r = 1; r <= 20; ++r) rows.push_back(screen_row(pc_.screen, r));
    alt_attr = pc_.screen.cell(1, 8).attr;
    label_attr = pc_.screen.cell(10, 8).attr;
  };
  pc_.keyboard.type(" ");
  show_hot_key_help();
  const std::vector<std::string> expected = {
      "\xDA" + std::string(30, '\xC4') + "\xBF",
      "\xB3 QuillStone Hot-Key Help Info \xB3",
      "\xC0" + std::string(30, '\xC4') + "\xD9",
      "",
      "UP-ARR: Time limit + 2",
      "DN-ARR: Time limit - 2",
      "ALT-C:  Forced Chat",
      "ALT-D:  Drop To Dos",
      "ALT-H:  Help",
      "ALT-I:  System Info",
  };
  ASSERT_GE(rows.size(), 20u);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << i;
  EXPECT_EQ(rows[19], "- Any key to continue -");
  // Row 8 is the ALT-D line: column 1 lies in the key name, column 10 in its description.
  EXPECT_EQ(alt_attr & 0x0F, 11);
  EXPECT_EQ(label_attr & 0x0F, 7);
}

TEST_F(HotKeyTest, HelpTakesOnlyTheZeroOfAnExtendedKey) {
  pc_.keyboard.press_extended(59);  // F1 at the help prompt
  // The key queues 0 and then 59; the help consumes the 0, so 59 arrives as an ordinary byte.
  show_hot_key_help();
  EXPECT_EQ(door_read_key(), 59);
}

TEST_F(HotKeyTest, MonoDrawsHelpInTheConsoleColours) {
  door.local_colour = 0;
  pc_.screen.set_attr(0x1E);
  std::uint8_t attr = 0;
  pc_.keyboard.on_read = [&] { attr = pc_.screen.cell(1, 8).attr; };
  pc_.keyboard.type(" ");
  show_hot_key_help();
  EXPECT_EQ(attr, 0x1E);
  EXPECT_EQ(door.local_fore, 7);  // recorded, then put back
}

}  // namespace
