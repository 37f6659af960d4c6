/*
 * Checks how read_info_bbs turns INFO.BBS text into the caller's fields, the line on the screen
 * and the stop message. The cases start from one good text and change or cut its lines. The text
 * goes to disk first, then the reader runs on it and the fields are compared.
 */
#include "dropfiles/drop_file_test.h"
#include "platform/pc/runtime.h"
#include "dropfiles/drop_readers.h"

namespace {

// with() and first() count lines from 1: name, speed, port, access level, local flag, a blank,
// minutes, graphics flag, a blank.
const DropText kInfo{{"JOHN VAN DYKE", "2400", "1", "20", "FALSE", "", "45", "TRUE", ""}};

class InfoBbsTest : public DropReaderTest {
 protected:
  void read(const DropText& text) {
    write_file("info.bbs", text.bytes());
    read_ok(read_info_bbs);
  }
};

TEST_F(InfoBbsTest, Lines) {
  read(kInfo);
  EXPECT_EQ(caller_.first_name, "JOHN");
  // The name is split at its first space only, so "VAN DYKE" stays whole.
  EXPECT_EQ(caller_.last_name, "VAN DYKE");
  EXPECT_EQ(caller_.baud_rate, 2400);
  EXPECT_EQ(caller_.com_port, 1);
  EXPECT_EQ(caller_.access_level, 20);
  EXPECT_EQ(caller_.local_mode, 0);
  EXPECT_EQ(caller_.time_limit_minutes, 45);
  EXPECT_EQ(caller_.graphics_level, 3);
  EXPECT_EQ(screen_text(pc_.screen), "Opening file \"info.bbs\"");
}

// The local flag is upper-cased before the comparison, the graphics flag not.
TEST_F(InfoBbsTest, TrueFlags) {
  // One read checks both flags, as each sets a field of its own. The blank in "TRUE " is not
  // trimmed, so it counts as false on both lines.
  struct Case {
    const char* line5;
    const char* line8;
    int local;
    int level;
  } cases[] = {
      {.line5 = "TRUE", .line8 = "TRUE", .local = 1, .level = 3},
      {.line5 = "true", .line8 = "true", .local = 1, .level = 1},
      {.line5 = "True", .line8 = "True", .local = 1, .level = 1},
      {.line5 = "FALSE", .line8 = "FALSE", .local = 0, .level = 1},
      {.line5 = "TRUE ", .line8 = "TRUE ", .local = 0, .level = 1},
      {.line5 = "", .line8 = "", .local = 0, .level = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line5) + "|" + c.line8);
    read(kInfo.with(5, c.line5).with(8, c.line8));
    EXPECT_EQ(caller_.local_mode, c.local);
    EXPECT_EQ(caller_.graphics_level, c.level);
  }
}

TEST_F(InfoBbsTest, PortAndSpeedDoNotDecideLocalMode) {
  read(kInfo.with(2, "0").with(3, "0"));
  EXPECT_EQ(caller_.local_mode, 0);
}

// A file cut before its time line is damaged; one cut after it is read
// with plain text for the missing graphics line.
TEST_F(InfoBbsTest, ShortFiles) {
  write_file("info.bbs", kInfo.first(1).bytes());
  EXPECT_EQ(run(read_info_bbs), kExitNoDropFile);
  EXPECT_EQ(screen_row(pc_.screen, 1), "Opening file \"info.bbs\"");
  EXPECT_EQ(stop_message().view(), "ERROR: " + dir_ + "/info.bbs ends before line 7 (minutes left)");

  read(kInfo.first(7));
  EXPECT_EQ(caller_.first_name, "JOHN");
  EXPECT_EQ(caller_.time_limit_minutes, 45);
  EXPECT_EQ(caller_.graphics_level, 1);
}

TEST_F(InfoBbsTest, SpeedPastAWordIsKeptWhole) {
  // Cut to 16 bits, 115200 would come out as 49664.
  read(kInfo.with(2, "115200"));
  EXPECT_EQ(caller_.baud_rate, 115200u);
}

}  // namespace
