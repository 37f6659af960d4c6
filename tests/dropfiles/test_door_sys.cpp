#include <sys/stat.h>

#include <cstdio>

#include "dropfiles/drop_file_test.h"
#include "platform/pc/runtime.h"
#include "dropfiles/drop_readers.h"

namespace {

const DropText kDoorSys{{"COM1:",      "38400",    "8",    "1",        "19200",
                         "Y",          "Y",        "Y",    "Y",        "john q public",
                         "Duluth, MN", "",         "",     "PASSWORD", "110",
                         "12",         "04/02/94", "2700", "45",       "GR"}};

class DoorSysTest : public DropReaderTest {
 protected:
  void read(const DropText& text) {
    write_file("DOOR.SYS", text.bytes());
    read_ok(read_door_sys);
  }
};

TEST_F(DoorSysTest, PortLine) {
  struct Case {
    const char* line1;
    int port;
    int local;
  } cases[] = {
      {"COM1:", 1, 0}, {"COM2:", 2, 0},  {"COM0:", 0, 1}, {"COM0", 0, 1},
      {"COM2", 2, 0},  {"COM10:", 0, 1},  // "1:" is not a number: only COM0 to COM9 can be told
      {"", 0, 1},      {"C", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    read(kDoorSys.with(1, c.line1));
    EXPECT_EQ(caller_.com_port, c.port);
    EXPECT_EQ(caller_.local_mode, c.local);
  }
}

TEST_F(DoorSysTest, GraphicsLineIsExactlyGr) {
  struct Case {
    const char* line20;
    int level;
  } cases[] = {{"GR", 3}, {"gr", 1}, {"GR ", 1}, {"NG", 1}, {"7E", 1}, {"", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line20);
    read(kDoorSys.with(20, c.line20));
    EXPECT_EQ(caller_.graphics_level, c.level);
  }
}

TEST_F(DoorSysTest, NameIsUpperCasedWithLaterWordsRunTogether) {
  struct Case {
    const char* line10;
    const char* first;
    const char* last;
  } cases[] = {
      {"john q public", "JOHN", "QPUBLIC"},
      {"john", "JOHN", ""},
      {"Anne-Marie  Lowell", "ANNE-MARIE", "LOWELL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line10);
    read(kDoorSys.with(10, c.line10));
    EXPECT_EQ(caller_.first_name, c.first);
    EXPECT_EQ(caller_.last_name, c.last);
  }
}

TEST_F(DoorSysTest, NumberLines) {
  read(kDoorSys);
  EXPECT_EQ(caller_.baud_rate, 19200);
  EXPECT_EQ(caller_.access_level, 110);
  EXPECT_EQ(caller_.time_limit_minutes, 45);
  EXPECT_EQ(screen_text(pc_.screen), "Opening \"DOOR.SYS\".");

  read(kDoorSys.with(5, ""));  // the speed never makes a caller local
  EXPECT_EQ(caller_.baud_rate, 0);
  EXPECT_EQ(caller_.local_mode, 0);
}

// Line 5 is the caller's speed, kept whole: today's lines run past 65,535.
TEST_F(DoorSysTest, SpeedLineIsKeptWhole) {
  struct Case {
    const char* line5;
    std::uint32_t baud;
  } cases[] = {
      {"19200", 19200},   {"57600", 57600},   {"65535", 65535},  {"65536", 65536},
      {"115200", 115200}, {"460800", 460800}, {"4294967296", 0},  // wraps as a 32-bit field
      {"115200 ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line5);
    read(kDoorSys.with(5, c.line5));
    EXPECT_EQ(caller_.baud_rate, c.baud);
    EXPECT_EQ(caller_.local_mode, 0);
  }
}

// The data ends at Ctrl-Z: what follows it is not read, so the file has no
// time line and is damaged.
TEST_F(DoorSysTest, DataEndingAtCtrlZAfterTheName) {
  write_file("DOOR.SYS", kDoorSys.first(10).bytes() + "\x1A" + kDoorSys.bytes());
  EXPECT_EQ(run(read_door_sys), kExitNoDropFile);
  EXPECT_EQ(screen_row(pc_.screen, 1), "Opening \"DOOR.SYS\".");
  EXPECT_EQ(stop_message().view(),
            "ERROR: " + dir_ + "/DOOR.SYS ends before line 19 (minutes left)");

  write_file("DOOR.SYS", kDoorSys.bytes() + "\x1A" + "garbage after the data\r\n");
  read_ok(read_door_sys);
  EXPECT_EQ(caller_.time_limit_minutes, 45);
  EXPECT_EQ(caller_.graphics_level, 3);
}

// Lines after the time line have their defaults when a package leaves
// them out.
TEST_F(DoorSysTest, FileEndingAfterTheTimeLine) {
  write_file("DOOR.SYS", kDoorSys.first(19).bytes());
  read_ok(read_door_sys);
  EXPECT_EQ(caller_.time_limit_minutes, 45);
  EXPECT_EQ(caller_.graphics_level, 1);
}

// Only the first 255 characters of a line are kept; the rest of that line
// is skipped, so the lines after it keep their numbers.
TEST_F(DoorSysTest, OverlongLineStillCountsAsOneLine) {
  read(kDoorSys.with(3, std::string(10000, '8')).with(10, "john " + std::string(9990, 'q')));
  EXPECT_EQ(caller_.baud_rate, 19200);
  EXPECT_EQ(caller_.first_name, "JOHN");
  EXPECT_EQ(caller_.last_name, std::string(30, 'Q'));
  EXPECT_EQ(caller_.graphics_level, 3);
}

// The full 52-line file; once with DOS line ends as DOOR.SYS, once with
// Linux line ends as door.sys in a node directory named in upper case.
TEST_F(DoorSysTest, FiftyTwoLineFixtureWithEitherLineEnd) {
  ASSERT_EQ(mkdir("node2", 0755), 0);
  struct Case {
    LineEnds ends;
    const char* as;
  } cases[] = {
      {LineEnds::AsWritten, "node2/DOOR.SYS"},
      {LineEnds::Lf, "node2/door.sys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.as);
    copy_fixture("door_sys_52_lines_crlf.txt", c.as, c.ends);
    from_.drop_path = "NODE2\\";
    read_ok(read_door_sys);
    EXPECT_EQ(caller_.com_port, 2);
    EXPECT_EQ(caller_.local_mode, 0);
    EXPECT_EQ(caller_.baud_rate, 19200);
    EXPECT_EQ(caller_.first_name, "ANNE");
    EXPECT_EQ(caller_.last_name, "MARIELOWELL");
    EXPECT_EQ(caller_.access_level, 110);
    EXPECT_EQ(caller_.time_limit_minutes, 87);
    EXPECT_EQ(caller_.graphics_level, 3);
    std::remove(c.as);
  }
}

}  // namespace
