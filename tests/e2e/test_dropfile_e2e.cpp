// The drop-file readers through the real door: the BBS leaves its drop file
// in a node directory under the name its package writes (lower or upper
// case), the door is started with /P pointing there, and the sysop's
// information screen shows what the door took from it. A missing drop file
// ends the door with the reader's own words.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "door_dir.h"
#include "dropfiles/drop_file_cases.h"
#include "pty_session.h"

namespace {

using namespace std::chrono_literals;

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The screen row that shows `text` as a whole; 0 when there is none.
int row_of(const PtySession& door, const std::string& text) {
  for (int r = 1; r <= 25; ++r)
    if (door.screen_row(r) == text) return r;
  return 0;
}

// Besides each reader's row of kDropFileCases: the other line end, a node
// without its own file, the console logon.
const InfoCase kInfoCases[] = {
    {.what = "DOOR.SYS, LF only, upper-case name",
     .control = "BBSTYPE DOORSYS\r\n",
     .fixture = "door_sys_52_lines_crlf.txt",
     .ends = LineEnds::Lf,
     .as = "NODE1/DOOR.SYS",
     .options = {},
     .announcement = "Opening \"DOOR.SYS\".",
     .baud = "19200",
     .local = "FALSE",
     .graphics = "3",
     .time_left = "87",
     .com_port = "2",
     .user = "ANNE MARIELOWELL",
     .access = "110",
     .node = "1",
     .software = "DOORSYS",
     .drop_file = "DOOR.SYS",
     .first = "ANNE",
     .last = "MARIELOWELL"},
    {.what = "CHAIN.TXT, LF only, upper-case name",
     .control = "BBSTYPE WWIV\r\n",
     .fixture = "chain_txt_30_lines_leading_space_seconds_crlf.txt",
     .ends = LineEnds::Lf,
     .as = "node1/CHAIN.TXT",
     .options = {},
     .announcement = "Opening file \"Chain.txt\"",
     .baud = "14400",
     .local = "FALSE",
     .graphics = "3",
     .time_left = "45",
     .com_port = "1",
     .user = "DARK RIDER",
     .access = "60",
     .node = "1",
     .software = "WWIV",
     .drop_file = "CHAIN.TXT",
     .first = "DARK",
     .last = "RIDER"},
    // A package that writes DORINFO1.DEF whatever the node: node 2 reads it.
    {.what = "DORINFO1.DEF on node 2",
     .control = "BBSTYPE QUICK\r\n",
     .fixture = "dorinfo_def_12_lines_crlf.txt",
     .ends = LineEnds::Lf,
     .as = "node2/dorinfo1.def",
     .options = {"/N2"},
     .announcement = "",
     .baud = "9600",
     .local = "FALSE",
     .graphics = "3",
     .time_left = "60",
     .com_port = "1",
     .user = "PETER WALSH",
     .access = "50",
     .node = "2",
     .software = "RBBS 16+",
     .drop_file = "DORINFO1.DEF",
     .first = "PETER",
     .last = "WALSH"},
    // No drop file and no /P: the sysop is the caller, at the console.
    {.what = "sysop logon",
     .control = "BBSTYPE SYSOP\r\nSYSOPFIRST Jo\r\nSYSOPLAST Doe\r\n",
     .fixture = "",
     .ends = LineEnds::AsWritten,
     .as = "",
     .options = {},
     .announcement = "Assuming user name of : JO DOE",
     .baud = "0",
     .local = "TRUE",
     .graphics = "3",
     .time_left = "120",
     .com_port = "0",
     .user = "JO DOE",
     .access = "255",
     .node = "1",
     .software = "Sysop",
     .drop_file = "n/a",
     .first = "JO",
     .last = "DOE"},
};

// The door started on the case's drop file: its information screen, then
// either its stop for a remote caller without a line or the page counted.
void shows_what_the_drop_file_says(const InfoCase& c) {
  SCOPED_TRACE(c.what);
  DoorDir dir;
  dir.write("tindrel.ctl", c.control);
  dir.write("tindrel.cfg", PageConfig{}.bytes());
  dir.write_recording_player();
  std::vector<std::string> args = c.options;
  std::string drop_path;
  if (*c.fixture != '\0') {
    std::string bytes = fixture_bytes(c.fixture, c.ends);
    ASSERT_FALSE(bytes.empty()) << "missing fixture " << c.fixture;
    dir.write(c.as, bytes);
    std::string node_dir = dir.path_of(c.as);
    node_dir.erase(node_dir.rfind('/'));
    args.push_back("/P" + node_dir);
    drop_path = upper(node_dir) + "\\";  // as the command line stores it
  }
  PtySession door(dir.options(args));
  ASSERT_TRUE(door.wait_for_text("Drop Path...: " + drop_path, 10s)) << door.screen_text();

  // The screen stays for a quarter of a second before the door goes on.
  int title = row_of(door, "\u2502 Current System Information \u2502");
  ASSERT_GT(title, 0) << door.screen_text();
  if (*c.announcement == '\0')
    EXPECT_EQ(title, 3) << door.screen_text();
  else
    EXPECT_EQ(door.screen_row(title - 3), c.announcement) << door.screen_text();
  std::string rule;
  for (int i = 0; i < 28; ++i) rule += "\u2500";
  const std::vector<std::string> expected = {
      "",
      "\u250c" + rule + "\u2510",
      "\u2502 Current System Information \u2502",
      "\u2514" + rule + "\u2518",
      "",
      std::string("   Baud rate: ") + c.baud,
      std::string("       Local: ") + c.local,
      std::string("    Graphics: ") + c.graphics,
      std::string("   Time left: ") + c.time_left,
      std::string("    Com Port: ") + c.com_port,
      std::string("        User: ") + c.user,
      std::string("Access level: ") + c.access,
      std::string(" Node number: ") + c.node,
      "",
      std::string("Software....: ") + c.software,
      std::string("Drop file...: ") + c.drop_file,
      drop_path.empty() ? "Drop Path...:" : "Drop Path...: " + drop_path,
      "",
  };
  std::vector<std::string> shown;
  for (int r = title - 2; r < title - 2 + static_cast<int>(expected.size()); ++r)
    shown.push_back(door.screen_row(r));
  EXPECT_EQ(shown, expected) << door.screen_text();

  if (std::string(c.local) == "FALSE") {
    // A remote caller on a port with no line behind it: the door gives up
    // in its start-up, as one that could not serve the call, and the
    // caller's page is not counted.
    EXPECT_EQ(door.wait_exit(15s), 69) << door.screen_text();
    EXPECT_FALSE(dir.exists("counter.dat"));
  } else {
    ASSERT_TRUE(door.wait_for_text("Why would you like to chat", 10s)) << door.screen_text();
    door.kill(SIGTERM);
    door.wait_exit(10s);
    // By then the page has counted the caller, with the drop file's names.
    EXPECT_EQ(parse_counter(dir.read("counter.dat")), (CounterRecord{2, c.first, c.last}));
  }
}

TEST(DropFileE2e, InformationScreenShowsWhatTheDropFileSays) {
  for (const DropFileCase& c : kDropFileCases) {
    // DispatchTest says which row lacks its reading; here it is only skipped.
    if (c.door.what != nullptr && c.door.fixture != nullptr) shows_what_the_drop_file_says(c.door);
  }
  for (const InfoCase& c : kInfoCases) shows_what_the_drop_file_says(c);
}

// The last words of a door whose caller is gone are shown to the sysop,
// however briefly, before the console is cleared for the BBS.
// A remote caller on a port with no line behind it: the door stops before
// the page counts or logs anything. The FOSSIL driver says so after its
// warning, with the status for no caller line; the internal driver's line
// is a lost carrier.
TEST(DropFileE2e, RemoteCallerWithoutALineStopsBeforeThePage) {
  struct Case {
    const char* control;
    int code;
    std::vector<std::string> shown;
  } cases[] = {
      {"BBSTYPE DOORSYS\r\n",
       69,
       {"Fossil was not initialized properly! You should change to INTERNAL",
        "De-initializing fossil.",
        "Fossil was not initialized properly: COM2's line cannot be opened (TINDREL_COM2="}},
      {"BBSTYPE DOORSYS\r\nINTERNAL\r\n", 0, {"Carrier Dropped, returning to BBS."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    DoorDir dir;
    dir.write("tindrel.ctl", c.control);
    dir.write("tindrel.cfg", PageConfig{}.bytes());
    const std::string counter = counter_record(1, "ANNE", "LEE");
    dir.write("counter.dat", counter);
    dir.write("node2/door.sys", fixture_bytes("door_sys_52_lines_crlf.txt"));
    PtySession door(dir.options({"/N2", "/P" + dir.path_of("node2")}));
    ASSERT_TRUE(door.wait_for_text("    Com Port: 2", 10s)) << door.screen_text();
    EXPECT_EQ(door.wait_exit(10s), c.code);
    // Everything the door showed on the way is remembered by the session.
    for (const std::string& text : c.shown) EXPECT_TRUE(door.wait_for_text(text, 0ms)) << text;
    EXPECT_EQ(dir.read("counter.dat"), counter);
    EXPECT_FALSE(dir.exists("tindrel.log"));
    EXPECT_FALSE(dir.exists("ext_chat.bat"));
  }
}

// The lines of a fixture, each with its line end.
std::vector<std::string> fixture_lines(const std::string& name) {
  std::vector<std::string> lines;
  std::string bytes = fixture_bytes(name);
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find('\n', at);
    end = end == std::string::npos ? bytes.size() : end + 1;
    lines.push_back(bytes.substr(at, end - at));
    at = end;
  }
  return lines;
}

// A DOOR.SYS that ends before its time line, or holds no number of minutes
// there, is damaged: the door says which file (where it really is, not the
// DOS form it was asked for by) and which line, and stops
// with the status for an unreadable drop file before anything is paged,
// counted or logged. (It used to take the time as 0 and end the call as if
// it were up, with 0.)
TEST(DropFileE2e, DamagedDropFileStopsNamingTheFileAndTheLine) {
  struct Case {
    const char* what;
    std::size_t keep;     // lines of the fixture kept
    const char* line19;   // nullptr: as the fixture has it
    const char* message;  // after the file
  } cases[] = {
      {.what = "cut before line 19",
       .keep = 18,
       .line19 = nullptr,
       .message = " ends before line 19 (minutes left)"},
      {.what = "binary time",
       .keep = 52,
       .line19 = "\x01\x02\x1b[2J\r\n",
       .message = " line 19 (minutes left) is not a number in -32768..32767"},
      {.what = "time below its field",
       .keep = 52,
       .line19 = "-40000\r\n",
       .message = " line 19 (minutes left) is not a number in -32768..32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorDir dir;
    dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
    dir.write("tindrel.cfg", PageConfig{}.bytes());
    const std::string counter = counter_record(1, "ANNE", "LEE");
    dir.write("counter.dat", counter);
    std::vector<std::string> lines = fixture_lines("door_sys_52_lines_crlf.txt");
    ASSERT_EQ(lines.size(), 52u);
    if (c.line19 != nullptr) lines[18] = c.line19;
    lines.resize(c.keep);
    std::string bytes;
    for (const std::string& l : lines) bytes += l;
    dir.write("node2/door.sys", bytes);
    PtySession door(dir.options({"/N2", "/PNODE2"}, "@2026-03-07 09:05:00 x10"));
    EXPECT_EQ(door.wait_exit(15s), 66) << door.screen_text();
    EXPECT_TRUE(door.wait_for_text("ERROR: " + dir.path_of("node2/door.sys") + c.message, 0ms))
        << door.screen_text();
    EXPECT_FALSE(door.wait_for_text("Time limit exceeded", 0ms)) << door.screen_text();
    EXPECT_FALSE(door.wait_for_text("Current System Information", 0ms));
    EXPECT_EQ(dir.read("counter.dat"), counter);
    EXPECT_FALSE(dir.exists("tindrel.log"));
    EXPECT_FALSE(dir.exists("ext_chat.bat"));
  }
}

// A DOOR32.SYS as a BBS package writes it, its emulation the word ANSI and
// its speed 115200, for a caller on a serial line (a pty here). The caller
// gets colour, the sysop sees the whole speed, and the line is set to it:
// the internal driver's 8250 at divisor 1; the FOSSIL driver has no code
// past 38400 and gets its fastest.
TEST(DropFileE2e, Door32SysWithAnsiAsAWordAnd115200) {
  struct Case {
    const char* control;
    speed_t line_speed;
  } cases[] = {{"BBSTYPE DOOR32\r\nINTERNAL\r\n", B115200}, {"BBSTYPE DOOR32\r\n", B38400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    DoorDir dir;
    dir.write("tindrel.ctl", c.control);
    dir.write("tindrel.cfg", PageConfig{}.bytes());
    dir.write_recording_player();
    dir.write("node1/door32.sys",
              "1\r\n0\r\n115200\r\nMaximus 3.03\r\n7\r\nanne lee\r\nannie\r\n10\r\n"
              "30\r\nANSI\r\n1\r\n");
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    grantpt(master);
    unlockpt(master);
    PtyOptions o = dir.options({"/P" + dir.path_of("node1")});
    set_env(o, "TINDREL_COM1", ptsname(master));
    PtySession door(o);
    ASSERT_TRUE(door.wait_for_text("   Baud rate: 115200", 10s)) << door.screen_text();
    EXPECT_TRUE(door.wait_for_text("    Graphics: 3", 0ms)) << door.screen_text();
    EXPECT_TRUE(door.wait_for_text("Drop file...: DOOR32.SYS", 0ms)) << door.screen_text();

    std::string got;
    auto end = std::chrono::steady_clock::now() + 10s;
    while (got.find("to chat") == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[512];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    ASSERT_NE(got.find("to chat"), std::string::npos) << got;
    EXPECT_NE(got.find("\x1b[1;33mWhy would you like to chat"), std::string::npos)
        << "no colour for ANSI: " << got;
    termios t{};
    ASSERT_EQ(tcgetattr(master, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.line_speed);
    close(master);
    door.wait_exit(20s);
  }
}

struct MissingCase {
  const char* control;
  std::vector<std::string> options;  // besides /P
  const char* announcement;          // empty: the reader announces nothing
  const char* message;
  const char* file;  // as the reader asks for it
};

const MissingCase kMissingCases[] = {
    {.control = "BBSTYPE DOORSYS\r\n",
     .options = {},
     .announcement = "Opening \"DOOR.SYS\".",
     .message = "Cannot load DOOR.SYS",
     .file = "DOOR.SYS"},
    {.control = "BBSTYPE RBBS\r\n",
     .options = {},
     .announcement = "",
     .message = "Can't open DORINFO1.DEF",
     .file = "DORINFO1.DEF"},
    {.control = "BBSTYPE DOORSYS\r\n",
     .options = {"/S", "/N12"},
     .announcement = "",
     .message = "Can't open DORINFO12.DEF",
     .file = "DORINFO12.DEF"},
    {.control = "BBSTYPE WWIV\r\n",
     .options = {},
     .announcement = "Opening file \"Chain.txt\"",
     .message = "Error in opening \"Chain.txt\"",
     .file = "chain.txt"},
    {.control = "BBSTYPE WILDCAT\r\n",
     .options = {},
     .announcement = "Opening file \"Callinfo.bbs\".",
     .message = "Error in opening \"Callinfo.bbs\"",
     .file = "callinfo.bbs"},
    {.control = "BBSTYPE PHOENIX\r\n",
     .options = {},
     .announcement = "Opening file \"info.bbs\"",
     .message = "Error in opening \"info.bbs\"",
     .file = "info.bbs"},
    {.control = "BBSTYPE SPITFIRE\r\n",
     .options = {},
     .announcement = "Opening \"SFDOORS.DAT\".",
     .message = "Cannot load SFDOORS.DAT",
     .file = "SFDOORS.DAT"},
    {.control = "BBSTYPE 2AM\r\n",
     .options = {},
     .announcement = "Opening JUMPER.DAT",
     .message = "Cannot open JUMPER.DAT",
     .file = "JUMPER.DAT"},
    {.control = "BBSTYPE PCB12\r\n",
     .options = {},
     .announcement = "",
     .message = "Can't read system file PCBOARD.SYS",
     .file = "PCBOARD.SYS"},
    {.control = "BBSTYPE PCB14\r\n",
     .options = {},
     .announcement = "",
     .message = "... Unable to open pcboard.sys file...",
     .file = "PCBoard.Sys"},
};

TEST(DropFileE2e, MissingDropFileEndsWithTheReadersMessage) {
  for (const MissingCase& c : kMissingCases) {
    SCOPED_TRACE(c.message);
    DoorDir dir;
    dir.write("tindrel.ctl", c.control);
    dir.write("tindrel.cfg", PageConfig{}.bytes());
    std::filesystem::create_directories(dir.path_of("node1"));
    std::vector<std::string> args = c.options;
    args.push_back("/P" + dir.path_of("node1"));
    // Ten times as fast: the two-second pause after the message
    // lasts a fifth of a second.
    PtySession door(dir.options(args, "@2026-03-07 09:05:00 x10"));
    // The reader's words, then where the file was looked for and what to do.
    const std::string error = std::string("ERROR: ") + c.message + ": " + dir.path_of("node1") +
                              "/" + c.file +
                              ": No such file or directory; have the BBS write it there, or name "
                              "its directory with /P";
    ASSERT_TRUE(door.wait_for_text(error, 10s)) << door.screen_text();

    // The message stands alone on its rows, right under the announcement.
    std::vector<std::string> top;
    if (*c.announcement != '\0') top.push_back(c.announcement);
    for (std::size_t at = 0; at < error.size(); at += 80) {
      std::string row = error.substr(at, 80);
      top.push_back(row.erase(row.find_last_not_of(' ') + 1));
    }
    top.push_back("");
    std::vector<std::string> shown;
    for (int r = 1; r <= static_cast<int>(top.size()); ++r) shown.push_back(door.screen_row(r));
    EXPECT_EQ(shown, top) << door.screen_text();

    EXPECT_EQ(door.wait_exit(10s), 66) << door.screen_text();
    const std::string& out = door.transcript();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 4) << "two bells before, two after";
    EXPECT_FALSE(door.wait_for_text("Current System Information", 0ms));
    EXPECT_FALSE(dir.exists("counter.dat"));
  }
}

}  // namespace
