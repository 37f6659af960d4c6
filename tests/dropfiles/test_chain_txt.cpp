#include <cstdio>

#include "door/door_text.h"
#include "dropfiles/drop_file_test.h"
#include "platform/pc/runtime.h"
#include "dropfiles/drop_readers.h"

// The cases below are tables laid out by hand, one case a row.
// clang-format off

namespace {

const DropText kChain{{"12", "Dark Rider", "Tom Baker", "", "34", "M", "     0.00", "04/15/93", "80",
                       "25", "60", "0", "0", "1", "1", "  3600.000", "C:\\WWIV\\GFILES\\",
                       "C:\\WWIV\\DATA\\", "940415.LOG", "2400", "1", "Northern Lights",
                       "Jan Sysop"}};

class ChainTxtTest : public DropReaderTest {
 protected:
  void read(const DropText& text) {
    write_file("chain.txt", text.bytes());
    read_ok(read_chain_txt);
  }
};

// A line without whole seconds, or with fewer than none, is a damaged file:
// the door stops rather than end the call as if the time were up. More
// seconds than the unsigned 16-bit field holds are the most it holds.
TEST_F(ChainTxtTest, SecondsLeftBecomeRoundedMinutes) {
  constexpr int kStops = -99999;
  struct Case {
    const char* line16;
    int minutes;
  } cases[] = {
      {"  3600.000", 60}, {"90.50", 2},  // 90 s is 1.5 minutes: rounds up
      {"29.9", 0},        {"30", 1},     {"3600", 60},     {"", kStops},
      {"   ", kStops},    {".5", kStops}, {"65535", 1092}, {"70000.00", 1092},
      {"-60", kStops},    {"3600 ", kStops},  // a trailing space is not a number
      {"1.2.3", 0},       {"$E10.0", 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line16);
    write_file("chain.txt", kChain.with(16, c.line16).bytes());
    int code = run(read_chain_txt);
    if (c.minutes == kStops) {
      EXPECT_EQ(code, kExitNoDropFile);
      EXPECT_EQ(stop_message().view(),
                "ERROR: " + dir_ + "/chain.txt line 16 (seconds left) is not a number in 0..65535");
    } else {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(caller_.time_limit_minutes, c.minutes);
    }
  }
}

TEST_F(ChainTxtTest, NamesSplitWithLaterWordsRunTogether) {
  struct Case {
    const char* line;
    const char* first;
    const char* last;
  } cases[] = {
      {"John Doe", "John", "Doe"},  // the sysop's as read, the caller's upper-cased
      {"The Dark Knight", "The", "DarkKnight"},
      {"Cher", "Cher", ""},
      {" Lead Space", "", "LeadSpace"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    read(kChain.with(2, c.line).with(23, c.line));
    EXPECT_EQ(caller_.first_name, upper_copy(c.first));
    EXPECT_EQ(caller_.last_name, upper_copy(c.last));
    EXPECT_EQ(caller_.sysop_first_name, c.first);
    EXPECT_EQ(caller_.sysop_last_name, c.last);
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
      {.line14 = "1", .line15 = "1", .line21 = "1", .level = 3, .local = 0, .port = 1},
      {.line14 = "0", .line15 = "0", .line21 = "1", .level = 1, .local = 1, .port = 1},
      {.line14 = "0 ",
       .line15 = "0 ",
       .line21 = "2",
       .level = 3,
       .local = 0,
       .port = 2},  // "0 " is not "0"
      {.line14 = "1",
       .line15 = "1",
       .line21 = "0",
       .level = 3,
       .local = 0,
       .port = 0},  // remote even with port 0: line 15 alone decides
      {.line14 = "", .line15 = "", .line21 = "", .level = 3, .local = 0, .port = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line14) + "|" + c.line15 + "|" + c.line21);
    read(kChain.with(14, c.line14).with(15, c.line15).with(21, c.line21));
    EXPECT_EQ(caller_.graphics_level, c.level);
    EXPECT_EQ(caller_.local_mode, c.local);
    EXPECT_EQ(caller_.com_port, c.port);
  }
}

TEST_F(ChainTxtTest, FileEndingAfterTheTimeLineEmptiesTheBoardAndSysop) {
  write_file("chain.txt", kChain.first(16).bytes());
  read_ok(read_chain_txt);
  EXPECT_EQ(caller_.time_limit_minutes, 60);
  EXPECT_EQ(caller_.baud_rate, 0);
  EXPECT_EQ(caller_.com_port, 0);
  EXPECT_EQ(caller_.bbs_name, "");
  EXPECT_EQ(caller_.sysop_first_name, "");
  EXPECT_EQ(caller_.sysop_last_name, "");
}

TEST_F(ChainTxtTest, AnnouncesTheFile) {
  read(kChain);
  EXPECT_EQ(screen_text(pc_.screen), "Opening file \"Chain.txt\"");
}

// Thirty lines as WWIV writes them, with its leading-space decimals in the
// seconds lines: 2718.5 s left is 45.3 minutes.
TEST_F(ChainTxtTest, ThirtyLineFixtureWithEitherLineEnd) {
  struct Case {
    LineEnds ends;
    const char* as;
  } cases[] = {
      {LineEnds::AsWritten, "CHAIN.TXT"},
      {LineEnds::Lf, "chain.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.as);
    copy_fixture("chain_txt_30_lines_leading_space_seconds_crlf.txt", c.as, c.ends);
    read_ok(read_chain_txt);
    EXPECT_EQ(caller_.first_name, "DARK");
    EXPECT_EQ(caller_.last_name, "RIDER");
    EXPECT_EQ(caller_.access_level, 60);
    EXPECT_EQ(caller_.graphics_level, 3);
    EXPECT_EQ(caller_.local_mode, 0);
    EXPECT_EQ(caller_.time_limit_minutes, 45);
    EXPECT_EQ(caller_.baud_rate, 14400);
    EXPECT_EQ(caller_.com_port, 1);
    EXPECT_EQ(caller_.bbs_name, "Northern Lights");
    EXPECT_EQ(caller_.sysop_first_name, "Jan");
    EXPECT_EQ(caller_.sysop_last_name, "Sysop");
    std::remove(c.as);
  }
}

TEST_F(ChainTxtTest, SpeedPastAWordIsKeptWhole) {
  read(kChain.with(20, "115200"));
  EXPECT_EQ(caller_.baud_rate, 115200u);
}

}  // namespace
