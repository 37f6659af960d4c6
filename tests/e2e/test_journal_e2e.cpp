// Every page's outcome in the system journal: the real door on a pty sends
// its record to a syslog socket bound by the test where the door writes it
// (TINDREL_SYSLOG_SOCKET, or /dev/log itself in a mount namespace of the
// test's own), read back as a syslog daemon reads it: one datagram, RFC
// 3164 as the C library writes it, the ident tindrel.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "door_dir.h"
#include "pty_session.h"
#include "syslog_receiver.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kSysopLogon = "BBSTYPE SYSOP\r\nSYSOPFIRST Jo\r\nSYSOPLAST Doe\r\n";
constexpr const char* kMorning = "@2026-03-07 09:05:00";

class JournalE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_TRUE(receiver_.bound());
    dir_.write("tindrel.ctl", kSysopLogon);
    dir_.write_recording_player();
  }

  PtyOptions options(const std::string& key_test_us = "50") {
    PtyOptions o = dir_.options({}, kMorning, key_test_us);
    o.env.emplace_back("TINDREL_SYSLOG_SOCKET", dir_.path_of("log"));
    return o;
  }

  void type_reason(PtySession& door, const std::string& reason) {
    ASSERT_TRUE(door.wait_for_text(":\u2588\u2588\u2588", 10s)) << door.screen_text();
    door.send_keys(reason + "\r");
  }

  // The one record of the run, its header checked and taken off.
  std::string the_record(PtySession& door) {
    std::vector<std::string> got = receiver_.records(2s);
    EXPECT_EQ(got.size(), 1u);
    if (got.size() != 1) return "";
    std::smatch m;
    static const std::regex kHeader(
        R"(^<(\d+)>(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\d \d\d:\d\d:\d\d tindrel\[(\d+)\]: )");
    EXPECT_TRUE(std::regex_search(got[0], m, kHeader)) << got[0];
    if (m.empty()) return got[0];
    EXPECT_EQ(std::stoi(m[3]), door.pid());
    priority_ = std::stoi(m[1]);
    return m.suffix();
  }

  PageConfig config_;
  DoorDir dir_;
  SyslogReceiver receiver_{dir_.path_of("log")};
  int priority_ = -1;
};

TEST_F(JournalE2e, AnsweredAndNotAnsweredPagesEachSendOneRecordAndTheLogKeepsItsBytes) {
  dir_.write("tindrel.cfg", config_.bytes());
  {
    PtySession door(options("500"));
    type_reason(door, "need help");
    ASSERT_TRUE(door.wait_for_text("Break into Chat?  . ", 10s)) << door.screen_text();
    door.send_keys("y");
    ASSERT_EQ(door.wait_exit(15s), 0) << door.screen_text();
    EXPECT_EQ(the_record(door),
              "page on node 1 by JO DOE at The Not-Yet-Named bbs: answered; reason: need help");
    EXPECT_EQ(priority_, 8 + 5);  // user, notice
  }
  {
    PtySession door(options());
    type_reason(door, "printer; on fire");
    ASSERT_TRUE(door.wait_for_text("Press any key to go back", 15s)) << door.screen_text();
    door.send_keys("q");
    ASSERT_EQ(door.wait_exit(15s), 0) << door.screen_text();
    // The reason as the log has it: cut at the stacking ';'.
    EXPECT_EQ(the_record(door),
              "page on node 1 by JO DOE at The Not-Yet-Named bbs: not answered; reason: printer");
  }
  const std::string entry = "\r\n3/7/2026 at 9:5\r\nUser Online was - JO DOE\r\n";
  std::string log = dir_.read("tindrel.log").value_or("");
  EXPECT_EQ(log, entry + "Chat Reason was - need help\r\n---\r\n \r\n" + entry +
                     "Chat Reason was - printer\r\n---\r\n \r\n");
}

TEST_F(JournalE2e, RefusedLeftAndFailedPagesAreRecordedToo) {
  struct Case {
    const char* what;
    std::string max_pages, hours_switch, hours_from, hours_until;
    bool hang_up;  // SIGHUP at the reason, as a BBS whose caller left
    bool no_settings;
    std::string record;  // the whole record, or how an error's begins
    int priority;
  } cases[] = {
      {"the limit", "0", "N", "18", "8", false, false,
       "page on node 1 by JO DOE at The Not-Yet-Named bbs: refused for the limit", 8 + 6},
      {"the hours", "5", "Y", "18", "8", false, false,
       "page on node 1 by JO DOE at The Not-Yet-Named bbs: refused for the hours", 8 + 6},
      {"a hang-up", "5", "N", "18", "8", true, false,
       "page on node 1 by JO DOE at The Not-Yet-Named bbs: caller left", 8 + 6},
      {"no tindrel.cfg", "5", "N", "18", "8", false, true,
       "page on node 1 by JO DOE at The Not-Yet-Named bbs: error (ERROR! tindrel.cfg bad or "
       "missing",
       8 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config_.max_pages = c.max_pages;
    config_.hours_switch = c.hours_switch;
    std::remove(dir_.path_of("tindrel.cfg").c_str());
    if (!c.no_settings) dir_.write("tindrel.cfg", config_.bytes());
    PtySession door(options());
    if (c.hang_up) {
      ASSERT_TRUE(door.wait_for_text(":\u2588\u2588\u2588", 10s)) << door.screen_text();
      door.kill(SIGHUP);
    } else {
      door.pump(500ms);
      door.send_keys("q");
    }
    auto status = door.wait_exit(15s);
    ASSERT_TRUE(status.has_value()) << door.screen_text();
    std::string record = the_record(door);
    if (c.priority == 8 + 3)
      EXPECT_EQ(record.substr(0, c.record.size()), c.record) << record;
    else
      EXPECT_EQ(record, c.record);
    EXPECT_EQ(priority_, c.priority);
  }
  EXPECT_FALSE(dir_.exists("tindrel.log"));
}

// Unset, the record goes where syslog(3) and logger(1) write: /dev/log, here
// the test's socket bound over it in a mount namespace of the door's own
// (a /dev of its own first when the machine has no /dev/log).
TEST_F(JournalE2e, UnsetTheRecordGoesToDevLog) {
  if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
    GTEST_SKIP() << "a mount namespace needs root and unshare(1)";
  // Its mounts must stay its own: in a chroot, whose root is no mount
  // point, the namespace cannot be made private, and the test is not run.
  if (std::system("/usr/bin/unshare -m /bin/sh -c 'mount --make-rprivate /' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no private mount namespace here (a chroot's root is no mount point)";
  dir_.write("tindrel.cfg", config_.bytes());
  const std::string script =
      "set -e; mount --make-rprivate /; dev=\"$2\"; sock=\"$3\"\n"
      "if [ ! -e /dev/log ]; then\n"
      "  mkdir -p \"$dev\"; mount --rbind /dev \"$dev\"; mount -t tmpfs tmpfs /dev\n"
      "  for n in null zero tty ptmx urandom random; do\n"
      "    touch /dev/$n; mount --bind \"$dev/$n\" /dev/$n\n"
      "  done\n"
      "  mkdir /dev/pts /dev/shm; mount --rbind \"$dev/pts\" /dev/pts\n"
      "  mount --bind \"$dev/shm\" /dev/shm; touch /dev/log\n"
      "fi\n"
      "mount --bind \"$sock\" /dev/log\n"
      "exec \"$1\"\n";
  PtyOptions o = dir_.options();
  o.argv = {
      "/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh", door_binary(), dir_.path_of("dev"),
      dir_.path_of("log")};
  PtySession door(o);
  type_reason(door, "from the namespace");
  ASSERT_TRUE(door.wait_for_text("Press any key to go back", 15s)) << door.screen_text();
  door.send_keys("q");
  ASSERT_EQ(door.wait_exit(15s), 0) << door.screen_text();
  EXPECT_EQ(the_record(door),
            "page on node 1 by JO DOE at The Not-Yet-Named bbs: not answered; reason: from the "
            "namespace");
}

TEST_F(JournalE2e, TheHelpScreenIsNoPageAndSendsNothing) {
  dir_.write("tindrel.cfg", config_.bytes());
  PtyOptions o = options();
  o.argv.push_back("?");
  PtySession door(o);
  door.pump(500ms);
  door.send_keys("q");
  ASSERT_TRUE(door.wait_exit(15s).has_value());
  EXPECT_TRUE(receiver_.records(500ms).empty());
}

}  // namespace
