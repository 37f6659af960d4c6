/*
 * Checks how read_callinfo_bbs turns the lines of callinfo.bbs into a caller record. Most tests
 * change a line or two of one 31-line set, write it out and read it back through read(), which
 * fails the test if the reader stops. The rest cut the file short or write it under another name
 * with other line ends.
 */
#include "dropfiles/drop_file_test.h"
#include "dropfiles/drop_readers.h"

namespace {

DropText callinfo_lines() {
  DropText t{std::vector<std::string>(31, "")};
  t = t.with(1, "JOHN DOE").with(2, "1200").with(3, "DULUTH, MN").with(4, "10").with(5, "45");
  t = t.with(6, "COLOR").with(28, "REMOTE").with(29, "COM1").with(30, "N").with(31, "2400");
  return t;
}

class CallinfoBbsTest : public DropReaderTest {
 protected:
  void read(const DropText& text) {
    write_file("callinfo.bbs", text.bytes());
    read_ok(read_callinfo_bbs);
  }
};

TEST_F(CallinfoBbsTest, NameIsFirstWordThenTheRest) {
  struct Case {
    const char* line;
    const char* first;
    const char* last;
  } cases[] = {
      {"JOHN DOE", "JOHN", "DOE"},
      {"MARY ANN SMITH", "MARY", "ANN SMITH"},
      {"JOHN  DOE", "JOHN", " DOE"},
      {"CHER", "CHER", ""},
      {"", "", ""},
  };
  // Only the first space splits, and everything after it is kept: "JOHN  DOE" has the second space
  // at the front of the last name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    read(callinfo_lines().with(1, c.line));
    EXPECT_EQ(caller_.first_name, c.first);
    EXPECT_EQ(caller_.last_name, c.last);
  }
}

TEST_F(CallinfoBbsTest, FlagsPortAndSpeed) {
  struct Case {
    const char* line6;
    const char* line28;
    const char* line29;
    int level;
    int local;
    int port;
  } cases[] = {
      {.line6 = "COLOR", .line28 = "REMOTE", .line29 = "COM1", .level = 3, .local = 0, .port = 1},
      {.line6 = "color", .line28 = "remote", .line29 = "COM2", .level = 3, .local = 0, .port = 2},
      {.line6 = "Color", .line28 = "LOCAL", .line29 = "COM2", .level = 3, .local = 1, .port = 2},
      {.line6 = "MONO", .line28 = "REMOTE", .line29 = "COM0", .level = 1, .local = 0, .port = 0},
      {.line6 = "COLOR ", .line28 = "REMOTE ", .line29 = "CO", .level = 1, .local = 1, .port = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line6) + "|" + c.line28 + "|" + c.line29);
    read(callinfo_lines().with(6, c.line6).with(28, c.line28).with(29, c.line29));
    EXPECT_EQ(caller_.graphics_level, c.level);
    EXPECT_EQ(caller_.local_mode, c.local);
    EXPECT_EQ(caller_.com_port, c.port);
  }
}

TEST_F(CallinfoBbsTest, NumberLines) {
  read(callinfo_lines());
  EXPECT_EQ(caller_.access_level, 10);
  EXPECT_EQ(caller_.time_limit_minutes, 45);
  EXPECT_EQ(caller_.baud_rate, 2400);
  EXPECT_EQ(screen_text(pc_.screen), "Opening file \"Callinfo.bbs\".");
}

TEST_F(CallinfoBbsTest, FileEndingBeforeTheLocalLineIsLocal) {
  read(callinfo_lines().first(27));
  EXPECT_EQ(caller_.local_mode, 1);
  EXPECT_EQ(caller_.com_port, 0);
  EXPECT_EQ(caller_.baud_rate, 0);
  EXPECT_EQ(caller_.time_limit_minutes, 45);
}

TEST_F(CallinfoBbsTest, LinuxLineEndsAndUpperCaseName) {
  write_file("CALLINFO.BBS", callinfo_lines().bytes("\n"));
  read_ok(read_callinfo_bbs);
  EXPECT_EQ(caller_.last_name, "DOE");
  EXPECT_EQ(caller_.local_mode, 0);
  EXPECT_EQ(caller_.com_port, 1);
  EXPECT_EQ(caller_.baud_rate, 2400);
}

TEST_F(CallinfoBbsTest, SpeedPastAWordIsKeptWhole) {
  read(callinfo_lines().with(31, "115200"));
  // Cut to 16 bits, 115200 would be 49664.
  EXPECT_EQ(caller_.baud_rate, 115200u);
}

}  // namespace
