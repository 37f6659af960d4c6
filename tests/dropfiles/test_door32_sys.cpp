/*
 * Writes small variations of one eleven-line DOOR32.SYS file, runs read_door32_sys on them and
 * checks the caller record, the lines lent to the process and the screen. Each test starts from
 * the same good file and replaces only the lines it is about, so a changed result comes from those
 * lines. The fixture's read() writes the file and returns the outcome: -1 when the reader returns
 * normally, otherwise the exit status it stopped with.
 */
#include <cstdio>

#include "dropfiles/drop_file_test.h"
#include "dropfiles/drop_readers.h"

namespace {

// Lines are numbered from 1 in with(): 1 and 2 are the comm type and handle, 3 the speed, 6 and 7
// the real name and alias, 8 the access level, 9 the minutes left, 10 the emulation and 11 the
// node. A change to a value here must be matched in the whole-file test below.
const DropText kDoor32Sys{
    {"2", "7", "115200", "Harbour BBS 2.1", "42", "john q public", "jqp", "110", "45", "1", "3"}};

class Door32SysTest : public DropReaderTest {
 protected:
  // Written as Linux BBS packages name it; the reader asks for DOOR32.SYS.
  int read(const DropText& text, const char* line_end = "\r\n") {
    // Tests call read() repeatedly on one simulated machine; without these two resets, lent lines
    // and screen text from an earlier file would show up in the next check.
    pc_.process.lent_lines.clear();
    pc_.screen.reset(25);
    write_file("door32.sys", text.bytes(line_end));
    return run(read_door32_sys);
  }
};

TEST_F(Door32SysTest, WholeFileOfATelnetCaller) {
  for (const char* line_end : {"\r\n", "\n"}) {
    SCOPED_TRACE(line_end[0] == '\r' ? "CR LF" : "LF");
    ASSERT_EQ(read(kDoor32Sys, line_end), -1);
    EXPECT_EQ(caller_.com_port, 1);
    EXPECT_EQ(caller_.local_mode, 0);
    EXPECT_EQ(pc_.process.lent_lines, (std::vector<std::pair<int, std::int32_t>>{{1, 7}}));
    EXPECT_EQ(caller_.baud_rate, 115200u);
    EXPECT_EQ(caller_.first_name, "JOHN");
    // The first word is the first name, and the words after it are run together without their
    // space.
    EXPECT_EQ(caller_.last_name, "QPUBLIC");
    EXPECT_EQ(caller_.access_level, 110);
    EXPECT_EQ(caller_.time_limit_minutes, 45);
    EXPECT_EQ(caller_.graphics_level, 3);
    EXPECT_EQ(caller_.node_number, 3);
    EXPECT_EQ(screen_text(pc_.screen), "Opening \"DOOR32.SYS\".");
  }
}

TEST_F(Door32SysTest, CommTypes) {
  struct Case {
    const char* line1;
    const char* line2;
    int port;
    int local;
    bool lent;
  } cases[] = {
      {.line1 = "0", .line2 = "0", .port = 0, .local = 1, .lent = false},
      {.line1 = "1", .line2 = "4", .port = 1, .local = 0, .lent = true},
      {.line1 = "2", .line2 = "7", .port = 1, .local = 0, .lent = true},
      {.line1 = "",
       .line2 = "7",
       .port = 0,
       .local = 1,
       .lent = false},  // a short or empty file is a local call
      {.line1 = "0",
       .line2 = "99999",
       .port = 0,
       .local = 1,
       .lent = false},  // a local call never looks at the handle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    ASSERT_EQ(read(kDoor32Sys.with(1, c.line1).with(2, c.line2)), -1);
    EXPECT_EQ(caller_.com_port, c.port);
    EXPECT_EQ(caller_.local_mode, c.local);
    EXPECT_EQ(pc_.process.lent_lines.size(), c.lent ? 1u : 0u);
  }
}

TEST_F(Door32SysTest, UnusableCommLinesStopWithTheirMessage) {
  // The simulated process reports these handles as not open. Handle 7 is not among them, so the
  // rows with types 7 and -2 can fail only on the type, and with a different exit status.
  pc_.process.closed_handles = {99999, -1, 12};
  struct Case {
    const char* line1;
    const char* line2;
    const char* message;
    int exit_status;
  } cases[] = {
      {.line1 = "2",
       .line2 = "99999",
       .message = "ERROR: DOOR32.SYS comm handle 99999 is not an open descriptor",
       .exit_status = 69},
      {.line1 = "1",
       .line2 = "-1",
       .message = "ERROR: DOOR32.SYS comm handle -1 is not an open descriptor",
       .exit_status = 69},
      {.line1 = "2",
       .line2 = "12",
       .message = "ERROR: DOOR32.SYS comm handle 12 is not an open descriptor",
       .exit_status = 69},
      {.line1 = "7",
       .line2 = "7",
       .message = "ERROR: DOOR32.SYS comm type 7 is not 0, 1 or 2",
       .exit_status = 66},
      {.line1 = "-2",
       .line2 = "7",
       .message = "ERROR: DOOR32.SYS comm type -2 is not 0, 1 or 2",
       .exit_status = 66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The bell count runs on through the screen reset in read(), so the difference is what gives
    // this row's four bells.
    unsigned bells = pc_.screen.bells();
    EXPECT_EQ(read(kDoor32Sys.with(1, c.line1).with(2, c.line2)), c.exit_status);
    EXPECT_EQ(screen_text(pc_.screen), std::string("Opening \"DOOR32.SYS\".\n") + c.message);
    EXPECT_EQ(pc_.screen.bells() - bells, 4u);
  }
}

// The alias counts only when the real name is empty, and is then split and upper-cased the same
// way: "night owl" gives NIGHT and OWL. A lone word leaves the last name empty.
TEST_F(Door32SysTest, NameIsTheRealNameOrElseTheAlias) {
  struct Case {
    const char* real;
    const char* alias;
    const char* first;
    const char* last;
  } cases[] = {
      {.real = "john q public", .alias = "jqp", .first = "JOHN", .last = "QPUBLIC"},
      {.real = "", .alias = "night owl", .first = "NIGHT", .last = "OWL"},
      {.real = "", .alias = "", .first = "", .last = ""},
      {.real = "anne", .alias = "", .first = "ANNE", .last = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alias);
    read(kDoor32Sys.with(6, c.real).with(7, c.alias));
    EXPECT_EQ(caller_.first_name, c.first);
    EXPECT_EQ(caller_.last_name, c.last);
  }
}

// As a number, 0 gives graphics level 1 and anything else gives 3. The number is cut to its field
// first, so 65536 becomes 0 and gives 1, while -1 stays non-zero and gives 3. The node is cut to a
// byte: 258 is 256 + 2, so node 2. Text that is not a number counts as 0 on the node line.
TEST_F(Door32SysTest, EmulationAndNode) {
  struct Case {
    const char* line10;
    const char* line11;
    int graphics;
    int node;
  } cases[] = {
      {.line10 = "0", .line11 = "3", .graphics = 1, .node = 3},
      {.line10 = "1", .line11 = "3", .graphics = 3, .node = 3},
      {.line10 = "2", .line11 = "3", .graphics = 3, .node = 3},
      {.line10 = "3", .line11 = "3", .graphics = 3, .node = 3},
      {.line10 = "4", .line11 = "3", .graphics = 3, .node = 3},
      {.line10 = "", .line11 = "", .graphics = 1, .node = 0},    // no node (0): /N's stays
      {.line10 = "1", .line11 = "0", .graphics = 3, .node = 0},  // node 0 too
      {.line10 = "1",
       .line11 = "258",
       .graphics = 3,
       .node = 2},  // a byte field keeps the low 8 bits
      {.line10 = "1", .line11 = "node 2", .graphics = 3, .node = 0},
  };
  // The emulation as a word stands for the convention's number, in any case;
  // leading spaces go as before a number, but nothing may follow the word. A
  // word the door does not know is plain text, and a number is kept in a word.
  const Case words[] = {
      {.line10 = "ASCII", .line11 = "3", .graphics = 1, .node = 3},
      {.line10 = "ascii", .line11 = "3", .graphics = 1, .node = 3},
      {.line10 = "ANSI", .line11 = "3", .graphics = 3, .node = 3},
      {.line10 = "ansi", .line11 = "3", .graphics = 3, .node = 3},
      {.line10 = "Ansi", .line11 = "3", .graphics = 3, .node = 3},
      {.line10 = "AVATAR", .line11 = "3", .graphics = 3, .node = 3},
      {.line10 = "avatar", .line11 = "3", .graphics = 3, .node = 3},
      {.line10 = "RIP", .line11 = "3", .graphics = 3, .node = 3},
      {.line10 = "rip", .line11 = "3", .graphics = 3, .node = 3},
      {.line10 = "  ANSI", .line11 = "3", .graphics = 3, .node = 3},
      {.line10 = "ANSI ", .line11 = "3", .graphics = 1, .node = 3},
      {.line10 = "TTY", .line11 = "3", .graphics = 1, .node = 3},
      {.line10 = "ANSI-BBS", .line11 = "3", .graphics = 1, .node = 3},
      {.line10 = "65536", .line11 = "3", .graphics = 1, .node = 3},
      {.line10 = "-1", .line11 = "3", .graphics = 3, .node = 3},
      {.line10 = "$1", .line11 = "3", .graphics = 3, .node = 3},
  };
  // The two arrays differ in length and so in type; copying them into vectors lets one loop run
  // both.
  for (const auto& table : {std::vector<Case>(std::begin(cases), std::end(cases)),
                            std::vector<Case>(std::begin(words), std::end(words))})
    for (const Case& c : table) {
      SCOPED_TRACE(std::string(c.line10) + "/" + c.line11);
      read(kDoor32Sys.with(10, c.line10).with(11, c.line11));
      EXPECT_EQ(caller_.graphics_level, c.graphics);
      EXPECT_EQ(caller_.node_number, c.node);
    }
}

// The field is 32 bits wide, so 65536 must not turn into 0 as it would in 16 bits. 4294967297 is
// one past 2 to the 32nd and leaves 1. A dollar sign marks hexadecimal: 1C200 is 65536 + 49152 +
// 512 = 115200.
TEST_F(Door32SysTest, SpeedIsKeptWhole) {
  struct Case {
    const char* line3;
    std::uint32_t baud;
  } cases[] = {
      {"0", 0},
      {"2400", 2400},
      {"65535", 65535},
      {"65536", 65536},
      {"115200", 115200},
      {"230400", 230400},
      {"4294967295", 4294967295u},
      {"4294967296", 0},  // past 32 bits the number wraps as the field does
      {"4294967297", 1},
      {"-1", 4294967295u},
      {"$1C200", 115200},
      {"115200 ", 0},  // the number rule: nothing after the digits
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line3);
    // A speed that is not a number reads as 0 and does not stop the door, so even those rows must
    // return -1.
    ASSERT_EQ(read(kDoor32Sys.with(3, c.line3)), -1);
    EXPECT_EQ(caller_.baud_rate, c.baud);
  }
}

}  // namespace
