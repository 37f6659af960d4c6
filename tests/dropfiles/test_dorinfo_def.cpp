#include <sys/stat.h>

#include <cstdio>

#include "door/exit_status.h"
#include "dropfiles/drop_file_test.h"
#include "platform/pc/runtime.h"
#include "dropfiles/drop_readers.h"

namespace {

const DropText kDorinfo{{"NIGHT OWL BBS", "SAM", "SYSOP", "COM1", "2400 BAUD,N,8,1", " 0", "Peter",
                         "Walsh", "Duluth, MN", "1", "50", "60"}};

class DorinfoDefTest : public DropReaderTest {
 protected:
  void read(const DropText& text) {
    write_file("DORINFO1.DEF", text.bytes());
    read_ok(read_dorinfo_def);
  }
};

TEST_F(DorinfoDefTest, PortLineTakesTheFourthCharacter) {
  struct Case {
    const char* line4;
    int port;
    int local;
  } cases[] = {
      {"COM1", 1, 0}, {"COM2", 2, 0}, {"COM0", 0, 1}, {"COM", 0, 1}, {"", 0, 1}, {"COMX", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line4);
    read(kDorinfo.with(4, c.line4));
    EXPECT_EQ(caller_.com_port, c.port);
    EXPECT_EQ(caller_.local_mode, c.local);
  }
}

TEST_F(DorinfoDefTest, SpeedLineIsTheTextBeforeTheWordBaud) {
  struct Case {
    const char* line5;
    std::uint32_t baud;
    int local;
  } cases[] = {
      {"2400 BAUD,N,8,1", 2400, 0},
      {"2400 baud", 2400, 0},
      {"19200 BAUD", 19200, 0},
      {"115200 BAUD,N,8,1", 115200, 0},  // kept whole
      {"65536 BAUD", 65536, 0},          // not 0: not local
      {"4294967296 BAUD", 0, 1},         // wraps as a 32-bit field, so 0 and local
      {"0 BAUD", 0, 1},
      {"LOCAL", 0, 1},        // no BAUD at all: empty speed text
      {" LOCAL BAUD", 0, 1},  // one leading space dropped, then "LOCAL"
      {"2400BAUD", 240, 0},   // the character before the word is the separator
      {"2400  BAUD", 0, 1},   // "2400 " keeps a trailing space: not a number
      {"", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line5);
    read(kDorinfo.with(5, c.line5));
    EXPECT_EQ(caller_.baud_rate, c.baud);
    EXPECT_EQ(caller_.local_mode, c.local);
  }
}

TEST_F(DorinfoDefTest, LocalPortStaysLocalWhateverTheSpeed) {
  read(kDorinfo.with(4, "COM0").with(5, "2400 BAUD,N,8,1"));
  EXPECT_EQ(caller_.baud_rate, 2400);
  EXPECT_EQ(caller_.local_mode, 1);
}

TEST_F(DorinfoDefTest, GraphicsLineCountsFromZeroAndColor1ModeAddsOne) {
  struct Case {
    const char* line10;
    int color1;
    int level;
  } cases[] = {
      {"0", 0, 1},   {"1", 0, 2},    {"2", 0, 3}, {"0", 1, 2}, {"1", 1, 3},
      {"2", 1, 4},   {"255", 0, 0},  // kept in a byte: wraps
      {"255", 1, 1}, {" 2  ", 0, 3}, {"", 0, 1},  {"", 1, 2},  {"two", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line10) + (c.color1 ? " color1" : ""));
    from_.color1_mode = static_cast<std::uint8_t>(c.color1);
    write_file("DORINFO1.DEF", kDorinfo.with(10, c.line10).bytes());
    read_ok(read_dorinfo_def);
    EXPECT_EQ(caller_.graphics_level, c.level);
  }
}

// A time line with no number of minutes in it is a damaged file.
TEST_F(DorinfoDefTest, AccessAndTimeLinesIgnoreSurroundingSpaces) {
  constexpr int kStops = -99999;
  struct Case {
    const char* line11;
    const char* line12;
    int access;
    int minutes;
  } cases[] = {
      {.line11 = "  100  ", .line12 = "60", .access = 100, .minutes = 60},
      {.line11 = "50", .line12 = "60 min", .access = 50, .minutes = kStops},
      {.line11 = " 255", .line12 = " 45 ", .access = 255, .minutes = 45},
      {.line11 = "70000", .line12 = "-5", .access = 4464, .minutes = -5},
      {.line11 = "$10", .line12 = "", .access = 16, .minutes = kStops},
      {.line11 = "1", .line12 = "45x", .access = 1, .minutes = kStops},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line11) + "|" + c.line12);
    write_file("DORINFO1.DEF", kDorinfo.with(11, c.line11).with(12, c.line12).bytes());
    int code = run(read_dorinfo_def);
    if (c.minutes == kStops) {
      EXPECT_EQ(code, kExitNoDropFile);
      EXPECT_EQ(stop_message().view(),
                "ERROR: " + dir_ +
                    "/DORINFO1.DEF line 12 (minutes left) is not a number in -32768..32767");
      continue;
    }
    EXPECT_EQ(code, -1);
    EXPECT_EQ(caller_.access_level, c.access);
    EXPECT_EQ(caller_.time_limit_minutes, c.minutes);
  }
}

TEST_F(DorinfoDefTest, NamesAreWholeLinesUpperCasedAndCutToTheField) {
  read(kDorinfo.with(7, "Mary Ann").with(8, "van der Berg-Oppenheimer-Smythe-Jones"));
  EXPECT_EQ(caller_.first_name, "MARY ANN");
  EXPECT_EQ(caller_.last_name, "VAN DER BERG-OPPENHEIMER-SMYTH");
}

// The time line is the file's last: a file cut anywhere is damaged.
TEST_F(DorinfoDefTest, ShortFileStops) {
  for (std::size_t lines : {0u, 6u, 11u}) {
    SCOPED_TRACE(lines);
    write_file("DORINFO1.DEF", kDorinfo.first(lines).bytes());
    EXPECT_EQ(run(read_dorinfo_def), kExitNoDropFile);
    EXPECT_EQ(stop_message().view(),
              "ERROR: " + dir_ + "/DORINFO1.DEF ends before line 12 (minutes left)");
    pc_.screen.reset(25);
  }
}

TEST_F(DorinfoDefTest, FileNameCarriesTheNodeNumber) {
  for (int node : {0, 2, 12}) {
    SCOPED_TRACE(node);
    from_.node_number = static_cast<std::uint8_t>(node);
    write_file("DORINFO" + std::to_string(node) + ".DEF",
               kDorinfo.with(7, "Node" + std::to_string(node)).bytes());
    read_ok(read_dorinfo_def);
    EXPECT_EQ(caller_.first_name, "NODE" + std::to_string(node));
  }
}

// A package that writes DORINFO1.DEF whatever the node is read from that
// file when the node has none of its own; the node's own file wins.
TEST_F(DorinfoDefTest, NodeWithoutItsOwnFileReadsDorinfo1) {
  struct Case {
    int node;
    bool own_file;
    const char* read_from;
    int fallback;
  } cases[] = {
      {.node = 2, .own_file = false, .read_from = "NODE1", .fallback = 1},
      {.node = 12, .own_file = false, .read_from = "NODE1", .fallback = 1},
      {.node = 0, .own_file = false, .read_from = "NODE1", .fallback = 1},
      {.node = 2, .own_file = true, .read_from = "NODE2", .fallback = 0},
      {.node = 12, .own_file = true, .read_from = "NODE12", .fallback = 0},
      {.node = 1, .own_file = true, .read_from = "NODE1", .fallback = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.node) + (c.own_file ? " own file" : ""));
    std::string own = "DORINFO" + std::to_string(c.node) + ".DEF";
    write_file("dorinfo1.def", kDorinfo.with(7, "Node1").bytes());
    if (c.own_file) write_file(own, kDorinfo.with(7, "Node" + std::to_string(c.node)).bytes());
    from_.node_number = static_cast<std::uint8_t>(c.node);
    EXPECT_EQ(run(read_dorinfo_def), -1);
    EXPECT_EQ(caller_.first_name, c.read_from);
    EXPECT_EQ(caller_.drop_file_fallback, c.fallback);
    EXPECT_FALSE(caller_.names_node);
    if (c.own_file && c.node != 1) std::remove(own.c_str());
  }
}

// Neither file: the message names the node's own file, never DORINFO1.DEF,
// in the package's words without the directory, then where it was looked
// for on the host.
TEST_F(DorinfoDefTest, MissingNodeFileNamesItWithoutTheDirectoryThenWhereItIs) {
  for (int node : {12, 2, 1}) {
    SCOPED_TRACE(node);
    from_.node_number = static_cast<std::uint8_t>(node);
    from_.drop_path = "C:\\BBS\\";
    pc_.screen.reset(25);
    pc_.clock.pauses.clear();
    unsigned bells = pc_.screen.bells();
    EXPECT_EQ(run(read_dorinfo_def), kExitNoDropFile);
    std::string file = "DORINFO" + std::to_string(node) + ".DEF";
    EXPECT_EQ(stop_message().view(), "ERROR: Can't open " + file + ": /BBS/" + file +
                                         ": No such file or directory; have the BBS write it "
                                         "there, or name its directory with /P");
    EXPECT_EQ(pc_.screen.bells() - bells, 4u);
    EXPECT_EQ(pc_.clock.pauses, std::vector<unsigned>{2000});
  }
}

// The 12-line file as QuickBBS-style packages write it, once with DOS line
// ends in an upper-case directory path and once with Linux line ends and a
// lower-case name, as Linux packages leave it.
TEST_F(DorinfoDefTest, TwelveLineFixtureWithEitherLineEnd) {
  ASSERT_EQ(mkdir("node1", 0755), 0);
  struct Case {
    LineEnds ends;
    const char* as;
  } cases[] = {
      {LineEnds::AsWritten, "node1/DORINFO1.DEF"},
      {LineEnds::Lf, "node1/dorinfo1.def"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.as);
    copy_fixture("dorinfo_def_12_lines_crlf.txt", c.as, c.ends);
    from_.drop_path = "NODE1\\";
    read_ok(read_dorinfo_def);
    EXPECT_EQ(caller_.com_port, 1);
    EXPECT_EQ(caller_.baud_rate, 9600);
    EXPECT_EQ(caller_.local_mode, 0);
    EXPECT_EQ(caller_.first_name, "PETER");
    EXPECT_EQ(caller_.last_name, "WALSH");
    EXPECT_EQ(caller_.graphics_level, 3);
    EXPECT_EQ(caller_.access_level, 50);
    EXPECT_EQ(caller_.time_limit_minutes, 60);
    std::remove(c.as);
  }
}

}  // namespace
