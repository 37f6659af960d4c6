/*
 * Checks how read_jumper_dat fills the caller's fields from JUMPER.DAT text. A good text is varied
 * line by line, written to disk and read back through the fixture. Graphics come from two flags
 * taken together, and local mode is worked out from port and speed.
 */
#include "dropfiles/drop_file_test.h"
#include "dropfiles/drop_readers.h"

namespace {

// Counted from 1, the lines checked here are 5 and 6 (names), 8 (minutes), 9 (port), 10 (speed),
// 15 and 16 (graphics).
const DropText kJumper{{"2AM BBS", "Sam", "Sysop", "", "John", "Van Dyke", "Duluth", "45", "1",
                        "2400", "", "", "", "", "TRUE", "TRUE"}};

class JumperDatTest : public DropReaderTest {
 protected:
  void read(const DropText& text) {
    write_file("JUMPER.DAT", text.bytes());
    read_ok(read_jumper_dat);
  }
};

TEST_F(JumperDatTest, Lines) {
  read(kJumper);
  EXPECT_EQ(caller_.first_name, "JOHN");
  EXPECT_EQ(caller_.last_name, "VAN DYKE");
  EXPECT_EQ(caller_.time_limit_minutes, 45);
  EXPECT_EQ(caller_.com_port, 1);
  EXPECT_EQ(caller_.baud_rate, 2400);
  EXPECT_EQ(caller_.local_mode, 0);
  EXPECT_EQ(caller_.access_level, 0);
  EXPECT_EQ(screen_text(pc_.screen), "Opening JUMPER.DAT");
}

TEST_F(JumperDatTest, GraphicsFromTheTwoFlags) {
  struct Case {
    const char* line15;
    const char* line16;
    int level;
  } cases[] = {
      {"TRUE", "FALSE", 2}, {"FALSE", "TRUE", 3}, {"TRUE", "TRUE", 3}, {"FALSE", "FALSE", 1},
      {"true", "false", 1}, {"TRUE", "", 1},      {"", "TRUE", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line15) + "|" + c.line16);
    read(kJumper.with(15, c.line15).with(16, c.line16));
    EXPECT_EQ(caller_.graphics_level, c.level);
  }
}

TEST_F(JumperDatTest, LocalWhenPortOrSpeedIsZero) {
  // The low 16 bits of 65536 are zero, so a speed cut to a word would make that remote caller
  // local.
  struct Case {
    const char* port;
    const char* speed;
    int local;
  } cases[] = {{"1", "0", 1}, {"0", "2400", 1}, {"1", "2400", 0}, {"1", "65536", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port) + "|" + c.speed);
    read(kJumper.with(9, c.port).with(10, c.speed));
    EXPECT_EQ(caller_.local_mode, c.local);
  }
  // The text ends at its time line: the absent port and speed count as zero.
  read(kJumper.first(8));
  EXPECT_EQ(caller_.local_mode, 1);
  EXPECT_EQ(caller_.time_limit_minutes, 45);
}

TEST_F(JumperDatTest, SpeedPastAWordIsKeptWhole) {
  read(kJumper.with(10, "115200"));
  EXPECT_EQ(caller_.baud_rate, 115200u);
  EXPECT_EQ(caller_.local_mode, 0);
}

}  // namespace
