#include <cstdio>

#include "dropfiles/drop_file_test.h"
#include "dropfiles/drop_readers.h"

// The cases below are tables laid out by hand, one case a row.
// clang-format off

namespace {

const DropText kChain{{"12", "Dark Rider", "Tom Baker", "", "34", "M", "     0.00", "04/15/93", "80",
                       "25", "60", "0", "0", "1", "1", "  3600.000", "C:\\WWIV\\GFILES\\",
                       "C:\\WWIV\\DATA\\", "940415.LOG", "2400", "1", "Northern Lights",
                       "Jan Sysop"}};

class ChainTxtTest : public DoorTest {
 protected:
  void read(const DropText& text) {
    door = DoorContext{};
    write_file("chain.txt", text.bytes());
    read_chain_txt();
  }
};

TEST_F(ChainTxtTest, SecondsLeftBecomeRoundedMinutes) {
  struct Case {
    const char* line16;
    int minutes;
  } cases[] = {
      {"  3600.000", 60}, {"90.50", 2},  // 90 s is 1.5 minutes: rounds up
      {"29.9", 0},        {"30", 1},     {"3600", 60}, {"", 0}, {"   ", 0}, {".5", 0},
      {"70000.00", 74},   // 70000 kept in 16 bits is 4464 s
      {"3600 ", 0},       // a trailing space is not a number
      {"1.2.3", 0},       {"$E10.0", 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line16);
    read(kChain.with(16, c.line16));
    EXPECT_EQ(door.time_limit_minutes, c.minutes);
  }
}

TEST_F(ChainTxtTest, NamesSplitWithLaterWordsRunTogether) {
  struct Case {
    const char* line;
    const char* first;
    const char* last;
  } cases[] = {
      {"John Doe", "John", "Doe"},  // as read: the dispatch upper-cases user names
      {"The Dark Knight", "The", "DarkKnight"},
      {"Cher", "Cher", ""},
      {" Lead Space", "", "LeadSpace"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    read(kChain.with(2, c.line).with(23, c.line));
    EXPECT_EQ(door.user_first_name, c.first);
    EXPECT_EQ(door.user_last_name, c.last);
    EXPECT_EQ(door.sysop_first_name, c.first);
    EXPECT_EQ(door.sysop_last_name, c.last);
  }
}

TEST_F(ChainTxtTest, GraphicsAndLocalFlagsAreExactlyZeroOrNot) {
  struct Case {
    const char* line14;
    const char* line15;
    const char* line21;
    int level;
    int local;
    int port;
  } cases[] = {
      {"1", "1", "1", 3, 0, 1}, {"0", "0", "1", 1, 1, 1},
      {"0 ", "0 ", "2", 3, 0, 2},  // "0 " is not "0"
      {"1", "1", "0", 3, 0, 0},    // remote even with port 0: line 15 alone decides
      {"", "", "", 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line14) + "|" + c.line15 + "|" + c.line21);
    read(kChain.with(14, c.line14).with(15, c.line15).with(21, c.line21));
    EXPECT_EQ(door.graphics_level, c.level);
    EXPECT_EQ(door.local_mode, c.local);
    EXPECT_EQ(door.com_port, c.port);
  }
}

TEST_F(ChainTxtTest, FileEndingAfterTheTimeLineEmptiesTheBoardAndSysop) {
  door.bbs_name = "Old Board";
  door.sysop_first_name = "Old";
  door.baud_rate = 1200;
  write_file("chain.txt", kChain.first(16).bytes());
  read_chain_txt();
  EXPECT_EQ(door.time_limit_minutes, 60);
  EXPECT_EQ(door.baud_rate, 0);
  EXPECT_EQ(door.com_port, 0);
  EXPECT_EQ(door.bbs_name, "");
  EXPECT_EQ(door.sysop_first_name, "");
  EXPECT_EQ(door.sysop_last_name, "");
}

TEST_F(ChainTxtTest, AnnouncesTheFile) {
  read(kChain);
  EXPECT_EQ(screen_text(pc_.screen), "Opening file \"Chain.txt\"");
}

// Thirty lines as WWIV writes them, with its leading-space decimals in the
// seconds lines: 2718.5 s left is 45.3 minutes.
TEST_F(ChainTxtTest, ThirtyLineFixtureWithEitherLineEnd) {
  struct Case {
    const char* fixture;
    const char* as;
  } cases[] = {
      {"chain_txt_30_lines_leading_space_seconds_crlf.txt", "CHAIN.TXT"},
      {"chain_txt_30_lines_leading_space_seconds_lf.txt", "chain.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    copy_fixture(c.fixture, c.as);
    door = DoorContext{};
    read_chain_txt();
    EXPECT_EQ(door.user_first_name, "Dark");
    EXPECT_EQ(door.user_last_name, "Rider");
    EXPECT_EQ(door.access_level, 60);
    EXPECT_EQ(door.graphics_level, 3);
    EXPECT_EQ(door.local_mode, 0);
    EXPECT_EQ(door.time_limit_minutes, 45);
    EXPECT_EQ(door.baud_rate, 14400);
    EXPECT_EQ(door.com_port, 1);
    EXPECT_EQ(door.bbs_name, "Northern Lights");
    EXPECT_EQ(door.sysop_first_name, "Jan");
    EXPECT_EQ(door.sysop_last_name, "Sysop");
    std::remove(c.as);
  }
}

TEST_F(ChainTxtTest, SpeedPastAWordIsKeptWhole) {
  read(kChain.with(20, "115200"));
  EXPECT_EQ(door.baud_rate, 115200u);
}

}  // namespace
