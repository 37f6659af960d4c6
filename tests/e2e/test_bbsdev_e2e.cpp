// BBSDEV.DRP through the real door, written as ENiGMA½ writes it (19 lines,
// CR LF, UTF-8) and announced in BBSDEV_DRP: the caller on standard input
// and output or on a lent socket, the terminal's encoding taken without a
// question, the alias in the code page for the door and as written for the
// page's programs, and a file the door cannot use refused before the page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "caller_end.h"
#include "door_dir.h"
#include "page/page_screen.h"
#include "pty_session.h"
#include "support/fixtures.h"
#include "syslog_receiver.h"

namespace {

using namespace std::chrono_literals;

// ENiGMA½'s io: stdio file: Zoë Ångström on node 3 of Café Nocturne, a UTF-8
// terminal, logged off at 20:00 UTC.
constexpr const char* kStdioFixture = "bbsdev_drp_19_lines_stdio_utf8_crlf.txt";
// 90 minutes and a half before the time of logoff.
constexpr const char* kClock = "@2026-08-29 18:29:30";

// The fixture's lines, some changed, with ENiGMA½'s CR LF.
std::string bbsdev_drp(std::vector<std::pair<std::size_t, std::string>> changed = {}) {
  std::vector<std::string> lines = fixture_lines(kStdioFixture);
  for (const auto& [n, text] : changed) lines[n - 1] = text;
  std::string all;
  for (const std::string& l : lines) all += l + "\r\n";
  return all;
}

std::string bar(const std::string& block) {
  std::string all;
  for (int i = 0; i < kBarBlocks; ++i) all += block;
  return all;
}

class BbsDevE2e : public ::testing::Test {
 protected:
  BbsDevE2e() {
    // No BBSTYPE: BBSDEV_DRP alone says which file to read.
    dir_.write("tindrel.ctl", "");
    dir_.write("tindrel.cfg", PageConfig{}.bytes());
    // The player notes what the page told it.
    dir_.write("play.sh",
               "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$TINDREL_PAGE_CALLER\" \"$TINDREL_PAGE_NODE\" "
               "\"$TINDREL_PAGE_BBS\" >> paged.txt\n");
    std::filesystem::permissions(dir_.path_of("play.sh"), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
    caller_fd_ = sv[0];
    door_end_ = sv[1];
  }
  ~BbsDevE2e() override {
    if (door_end_ >= 0) close(door_end_);
  }

  // The door started on the drop file, in the directory BBSDEV_DRP names,
  // with no COM port named: the file says where the caller is.
  PtyOptions options(const std::string& drop_file) {
    dir_.write("temp/node3/BBSDEV.DRP", drop_file);
    PtyOptions o = dir_.options({}, kClock);
    std::erase_if(o.env, [](const auto& kv) { return kv.first.rfind("TINDREL_COM", 0) == 0; });
    set_env(o, "BBSDEV_DRP", dir_.path_of("temp/node3/BBSDEV.DRP"));
    return o;
  }
  // The page typed and left unanswered.
  void page(CallerEnd& caller, const std::string& reason) {
    ASSERT_TRUE(caller.wait_for("Why would you like to chat", 10s)) << caller.received();
    caller.type(reason + "\r");
    ASSERT_TRUE(caller.wait_for("Press any key to go back", 20s)) << caller.received();
    caller.type("k");
  }
  std::string paged() const { return dir_.read("paged.txt").value_or(""); }

  DoorDir dir_;
  int caller_fd_ = -1;
  int door_end_ = -1;
};

// io: stdio: the caller on standard input and output, the sysop's console
// the terminal TINDREL_CONSOLE names.
TEST_F(BbsDevE2e, Utf8CallerOnStandardInputAndOutput) {
  PtyOptions o = options(bbsdev_drp());
  o.stdio_line = door_end_;
  SyslogReceiver journal(dir_.path_of("log"));
  ASSERT_TRUE(journal.bound());
  set_env(o, "TINDREL_SYSLOG_SOCKET", dir_.path_of("log"));
  PtySession door(o);
  ASSERT_TRUE(door.started());
  close(door_end_);
  door_end_ = -1;
  CallerEnd caller(caller_fd_);
  ASSERT_TRUE(door.wait_for_text("Drop file...: BBSDEV.DRP", 10s)) << door.screen_text();
  for (const char* row :
       {"       Local: FALSE", "   Time left: 90", "    Com Port: 1",
        "        User: ZO\u00eb \u00c5NGSTR\u00f6M", "Access level: 255", " Node number: 3"})
    EXPECT_TRUE(door.wait_for_text(row, 1s)) << row << "\n" << door.screen_text();
  page(caller, "hej");
  EXPECT_EQ(door.wait_exit(15s), 0) << door.screen_text();

  // No question: the file said UTF-8, and the bar came in it.
  const std::string& got = caller.received();
  EXPECT_EQ(got.find("\x1b[6n"), std::string::npos);
  EXPECT_NE(got.find(bar("\xe2\x96\x88")), std::string::npos);
  EXPECT_EQ(got.find('\xdb'), std::string::npos);
  EXPECT_EQ(paged(), "Zo\u00eb \u00c5ngstr\u00f6m|3|Caf\u00e9 Nocturne\n");
  // The journal names the caller as the BBS wrote the name.
  std::vector<std::string> records = journal.records(2s);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].find(": page on node 3 by Zo\u00eb \u00c5ngstr\u00f6m at Caf\u00e9 "
                            "Nocturne: not answered; reason: hej"),
            std::string::npos)
      << records[0];
  auto log = dir_.read("tindrel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("User Online was - ZO\x89 \x8FNGSTR\x94M\r\nChat Reason was - hej\r\n"),
            std::string::npos)
      << *log;
}

// io: stdio as ENiGMA½ starts the door: the BBS's pty is standard input
// and output and nothing names a console. That pty is the caller's, so the
// door draws no console of its own on it: the caller gets the page and
// nothing meant for the sysop alone.
TEST_F(BbsDevE2e, OnTheBbssPtyNothingButTheCallReachesTheCaller) {
  PtySession door(options(bbsdev_drp()));
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(door.wait_for_text("Why would you like to chat", 10s)) << door.screen_text();
  door.send_keys("hej\r");
  ASSERT_TRUE(door.wait_for_text("Press any key to go back", 20s)) << door.screen_text();
  door.send_keys("k");
  EXPECT_EQ(door.wait_exit(15s), 0) << door.screen_text();
  // What the console alone shows (the driver's line, the cursor hidden
  // while it is drawn, the break-in prompt) never reaches the caller.
  const std::string& got = door.transcript();
  for (const char* console_only :
       {"ANSI-BBS driver routines installed", "\x1b[?25l", "Break into Chat"})
    EXPECT_EQ(got.find(console_only), std::string::npos)
        << console_only << "\n"
        << testing::PrintToString(got.substr(0, 300));
  EXPECT_EQ(got.find("\x1b[6n"), std::string::npos);
  EXPECT_NE(got.find(bar("\xe2\x96\x88")), std::string::npos);
  EXPECT_EQ(paged(), "Zo\u00eb \u00c5ngstr\u00f6m|3|Caf\u00e9 Nocturne\n");
}

// A telnet caller on a lent socket with a code page 437 terminal and no
// local display wanted: the console the door would have taken (the terminal
// it was started on) stays untouched, and the caller is served.
TEST_F(BbsDevE2e, Cp437CallerOnALentSocketWithNoLocalDisplay) {
  fcntl(door_end_, F_SETFD, 0);  // inherited, as the BBS lends it
  PtySession door(options(
      bbsdev_drp({{2, "socket"}, {3, std::to_string(door_end_)}, {12, "IBM437"}, {19, "N"}})));
  ASSERT_TRUE(door.started());
  close(door_end_);
  door_end_ = -1;
  CallerEnd caller(caller_fd_);
  page(caller, "hello");
  EXPECT_EQ(door.wait_exit(20s), 0) << door.transcript();
  const std::string& got = caller.received();
  EXPECT_EQ(got.find("\x1b[6n"), std::string::npos);
  EXPECT_NE(got.find(bar("\xdb")), std::string::npos);
  EXPECT_EQ(got.find("\xe2\x96\x88"), std::string::npos);
  // The console was let go before the door drew anything of the call.
  for (const char* text : {"System Information", "Why would you", "Break into Chat"})
    EXPECT_EQ(door.transcript().find(text), std::string::npos) << text;
  EXPECT_EQ(door.screen_text().find_first_not_of("\n "), std::string::npos) << door.screen_text();
  std::printf("drawn on the terminal it started on: %s\n",
              testing::PrintToString(door.transcript()).c_str());
  EXPECT_EQ(paged(), "Zo\u00eb \u00c5ngstr\u00f6m|3|Caf\u00e9 Nocturne\n");
}

// What the door cannot use stops it before the page: 66, the file and the
// line named, nothing counted or logged, nothing sent to the caller.
TEST_F(BbsDevE2e, AFileTheDoorCannotUseIsRefused) {
  struct Case {
    std::vector<std::pair<std::size_t, std::string>> changed;
    const char* message;
  } cases[] = {
      {.changed = {{1, "2.0"}}, .message = "line 1 (format version) is \"2.0\", not 1.x"},
      {.changed = {{2, "serial"}}, .message = "line 2 (communications type) is \"serial\""},
      {.changed = {{2, "socket"}, {3, "987"}},
       .message = "line 3 (communications parameters) is \"987\": no descriptor"},
      {.changed = {{5, ""}}, .message = "line 5 (user key) is empty"},
      {.changed = {{12, "KOI8-R"}}, .message = "line 12 (encoding) is \"KOI8-R\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    PtyOptions o = options(bbsdev_drp(c.changed));
    o.stdio_line = door_end_;
    PtySession door(o);
    ASSERT_TRUE(door.started());
    EXPECT_EQ(door.wait_exit(15s), 66) << door.screen_text();
    EXPECT_TRUE(door.wait_for_text(c.message, 1s)) << door.screen_text();
    EXPECT_TRUE(door.wait_for_text("BBSDEV.DRP", 1s)) << door.screen_text();
    EXPECT_FALSE(dir_.exists("counter.dat"));
    EXPECT_FALSE(dir_.exists("tindrel.log"));
  }
  CallerEnd caller(caller_fd_);
  EXPECT_FALSE(caller.wait_for("Why", 100ms));
  EXPECT_EQ(caller.received(), "");
}

}  // namespace
