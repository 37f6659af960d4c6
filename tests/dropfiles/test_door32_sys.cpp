#include <cstdio>

#include "dropfiles/drop_file_test.h"
#include "dropfiles/drop_readers.h"

namespace {

const DropText kDoor32Sys{
    {"2", "7", "115200", "Harbour BBS 2.1", "42", "john q public", "jqp", "110", "45", "1", "3"}};

class Door32SysTest : public DoorTest {
 protected:
  // Written as Linux BBS packages name it; the reader asks for DOOR32.SYS.
  int read(const DropText& text, const char* line_end = "\r\n") {
    door = DoorContext{};
    door.node_number = 5;  // as /N5 left it
    pc_.process.lent_lines.clear();
    pc_.screen.reset(25);
    write_file("door32.sys", text.bytes(line_end));
    return run_until_halt(read_door32_sys);
  }
};

TEST_F(Door32SysTest, WholeFileOfATelnetCaller) {
  for (const char* line_end : {"\r\n", "\n"}) {
    SCOPED_TRACE(line_end[0] == '\r' ? "CR LF" : "LF");
    ASSERT_EQ(read(kDoor32Sys, line_end), -1);
    EXPECT_EQ(door.com_port, 1);
    EXPECT_EQ(door.local_mode, 0);
    EXPECT_EQ(pc_.process.lent_lines, (std::vector<std::pair<int, std::int32_t>>{{1, 7}}));
    EXPECT_EQ(door.baud_rate, 49664);  // 115200 kept in a word, as the number rule stores it
    EXPECT_EQ(door.user_first_name, "JOHN");
    EXPECT_EQ(door.user_last_name, "QPUBLIC");
    EXPECT_EQ(door.access_level, 110);
    EXPECT_EQ(door.time_limit_minutes, 45);
    EXPECT_EQ(door.graphics_level, 3);
    EXPECT_EQ(door.node_number, 3);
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
      {"0", "0", 0, 1, false},     {"1", "4", 1, 0, true},
      {"2", "7", 1, 0, true},      {"", "7", 0, 1, false},  // a short or empty file is a local call
      {"0", "99999", 0, 1, false},  // a local call never looks at the handle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    ASSERT_EQ(read(kDoor32Sys.with(1, c.line1).with(2, c.line2)), -1);
    EXPECT_EQ(door.com_port, c.port);
    EXPECT_EQ(door.local_mode, c.local);
    EXPECT_EQ(pc_.process.lent_lines.size(), c.lent ? 1u : 0u);
  }
}

TEST_F(Door32SysTest, UnusableCommLinesStopWithTheirMessage) {
  pc_.process.closed_handles = {99999, -1, 12};
  struct Case {
    const char* line1;
    const char* line2;
    const char* message;
    int exit_status;
  } cases[] = {
      {"2", "99999", "ERROR: DOOR32.SYS comm handle 99999 is not an open descriptor", 69},
      {"1", "-1", "ERROR: DOOR32.SYS comm handle -1 is not an open descriptor", 69},
      {"2", "12", "ERROR: DOOR32.SYS comm handle 12 is not an open descriptor", 69},
      {"7", "7", "ERROR: DOOR32.SYS comm type 7 is not 0, 1 or 2", 66},
      {"-2", "7", "ERROR: DOOR32.SYS comm type -2 is not 0, 1 or 2", 66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    unsigned bells = pc_.screen.bells();
    EXPECT_EQ(read(kDoor32Sys.with(1, c.line1).with(2, c.line2)), c.exit_status);
    EXPECT_EQ(screen_text(pc_.screen), std::string("Opening \"DOOR32.SYS\".\n") + c.message);
    EXPECT_EQ(pc_.screen.bells() - bells, 4u);
  }
}

TEST_F(Door32SysTest, NameIsTheRealNameOrElseTheAlias) {
  struct Case {
    const char* real;
    const char* alias;
    const char* first;
    const char* last;
  } cases[] = {
      {"john q public", "jqp", "JOHN", "QPUBLIC"},
      {"", "night owl", "NIGHT", "OWL"},
      {"", "", "", ""},
      {"anne", "", "ANNE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alias);
    read(kDoor32Sys.with(6, c.real).with(7, c.alias));
    EXPECT_EQ(door.user_first_name, c.first);
    EXPECT_EQ(door.user_last_name, c.last);
  }
}

TEST_F(Door32SysTest, EmulationAndNode) {
  struct Case {
    const char* line10;
    const char* line11;
    int graphics;
    int node;
  } cases[] = {
      {"0", "3", 1, 3},      {"1", "3", 3, 3}, {"2", "3", 3, 3},
      {"3", "3", 3, 3},      {"4", "3", 3, 3}, {"", "", 1, 5},  // no node: /N stays
      {"1", "0", 3, 5},                                         // node 0 too
      {"1", "258", 3, 2},                                       // a byte field keeps the low 8 bits
      {"1", "node 2", 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line10) + "/" + c.line11);
    read(kDoor32Sys.with(10, c.line10).with(11, c.line11));
    EXPECT_EQ(door.graphics_level, c.graphics);
    EXPECT_EQ(door.node_number, c.node);
  }
}

}  // namespace
