// Several nodes of one BBS paging from one door directory at the same
// moment, and a door run as an unprivileged user: counter.dat stays one
// valid record that counts every page, tindrel.log holds whole entries only,
// and a file the user may not write stops the door before anything changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "../support/file_locks.h"
#include "door_dir.h"
#include "pty_session.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kSysopLogon = "BBSTYPE SYSOP\r\nSYSOPFIRST Jo\r\nSYSOPLAST Doe\r\n";
constexpr int kNobody = 65534;

// A copy of the door in a folder of its own that every user may enter: the
// build tree may lie below a home that only its owner enters (root's is
// 0700), and an unprivileged user must still reach the binary.
class ReachableDoor {
 public:
  ReachableDoor() {
    char tmpl[] = "/tmp/tindrel-door-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (made == nullptr) return;
    dir_ = made;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(dir_,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    const std::string copy = dir_ + "/tindrel";
    if (!ec && fs::copy_file(door_binary(), copy, ec) && !ec) path_ = copy;
  }
  ~ReachableDoor() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  ReachableDoor(const ReachableDoor&) = delete;
  ReachableDoor& operator=(const ReachableDoor&) = delete;

  // Empty when the copy could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

class NodesE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    dir_.write("tindrel.ctl", kSysopLogon);
    dir_.write_recording_player();
    config_.max_pages = "30000";
    dir_.write("tindrel.cfg", config_.bytes());
  }

  // One page by the sysop as the caller: the reason (the page is logged as
  // soon as it is in), then the answer at the break-in wait.
  static void type_reason(PtySession& door, const std::string& reason) {
    ASSERT_TRUE(door.wait_for_text(":\u2588\u2588\u2588", 20s)) << door.screen_text();
    door.send_keys(reason + "\r");
  }
  static void answer(PtySession& door) {
    ASSERT_TRUE(door.wait_for_text("Break into Chat?", 20s)) << door.screen_text();
    door.send_keys("y");
  }

  // Names in the door directory other than the ones a test put there.
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      all.push_back(e.path().filename());
    std::sort(all.begin(), all.end());
    return all;
  }

  PageConfig config_;
  DoorDir dir_;
};

TEST_F(NodesE2e, TwoNodesPagingAtOnceCountEveryPageAndLogWholeEntries) {
  constexpr int kRounds = 6;
  dir_.write("counter.dat", counter_record(1, "JO", "DOE"));
  const std::string counter = dir_.path_of("counter.dat");
  const std::string log = dir_.path_of("tindrel.log");
  dir_.write("tindrel.log", "");
  for (int round = 0; round < kRounds; ++round) {
    // Every other round the test holds both files' locks until both nodes
    // wait for them, so that they read, replace and append at one moment;
    // the others run free.
    const bool held = round % 2 == 0;
    auto counter_lock = held ? std::make_unique<HeldLock>(counter) : nullptr;
    auto log_lock = held ? std::make_unique<HeldLock>(log) : nullptr;
    PtySession one(dir_.options());
    PtySession two(dir_.options());
    if (held) {
      ASSERT_TRUE(counter_lock->held() && log_lock->held());
      ASSERT_TRUE(wait_for_lock_waiters(counter, 2, 20s)) << "round " << round;
      counter_lock->release();
    }
    type_reason(one, "node one");
    type_reason(two, "node two");
    if (held) {
      ASSERT_TRUE(wait_for_lock_waiters(log, 2, 20s)) << "round " << round;
      log_lock->release();
    }
    answer(one);
    answer(two);
    EXPECT_EQ(one.wait_exit(20s), 0) << one.screen_text();
    EXPECT_EQ(two.wait_exit(20s), 0) << two.screen_text();
    EXPECT_FALSE(one.wait_for_text("Runtime error", 0ms) ||
                 two.wait_for_text("Runtime error", 0ms));
    EXPECT_EQ(parse_counter(dir_.read("counter.dat")),
              (CounterRecord{1 + 2 * (round + 1), "JO", "DOE"}))
        << "round " << round;
  }
  const std::regex entries(
      "(\r\n[0-9]+/[0-9]+/[0-9]{4} at [0-9]+:[0-9]+\r\nUser Online was - JO DOE\r\n"
      "Chat Reason was - node (one|two)\r\n---\r\n \r\n){" +
      std::to_string(2 * kRounds) + "}");
  std::string logged = dir_.read("tindrel.log").value_or("");
  EXPECT_TRUE(std::regex_match(logged, entries)) << logged;
  EXPECT_EQ(names(),
            (std::vector<std::string>{"counter.dat", "ext_chat.bat", "play.sh", "played.txt",
                                      "tindrel.cfg", "tindrel.ctl", "tindrel.log"}));
}

TEST_F(NodesE2e, UnprivilegedUserStopsAtAReadOnlyCounterBeforeAnythingChanges) {
  // Only the mode differs: the user may rewrite the first counter.dat and
  // not the second.
  struct Case {
    unsigned mode;
    int exit_code;
    int count_after;
    const char* why;  // after the stop's path
  };
  const Case cases[] = {
      {0666, 0, 4, ""},
      {0444, 5, 3,
       ": Permission denied, the file is owned by nobody and the door runs as nobody; `chmod "
       "u+rw` it."},
  };
  if (::geteuid() != 0) GTEST_SKIP() << "runs the door as nobody, which only root may do";
  ReachableDoor door_copy;
  ASSERT_FALSE(door_copy.path().empty()) << "no copy of " << door_binary() << " in /tmp";
  // The door directory is in /tmp already; nobody must also write there.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
  for (const Case& c : cases) {
    dir_.write("counter.dat", counter_record(3, "JO", "DOE"));
    ASSERT_EQ(::chmod(dir_.path_of("counter.dat").c_str(), c.mode), 0);
    std::filesystem::remove(dir_.path_of("ext_chat.bat"));
    PtyOptions options = dir_.options();
    options.argv[0] = door_copy.path();
    options.uid = kNobody;
    options.gid = kNobody;
    PtySession door(options);
    if (c.exit_code == 0) {
      type_reason(door, "as nobody");
      answer(door);
    }
    ASSERT_EQ(door.wait_exit(20s), c.exit_code) << std::oct << c.mode << "\n" << door.screen_text();
    EXPECT_EQ(parse_counter(dir_.read("counter.dat")), (CounterRecord{c.count_after, "JO", "DOE"}))
        << std::oct << c.mode;
    struct stat st;
    ASSERT_EQ(::stat(dir_.path_of("counter.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(dir_.exists("ext_chat.bat"), c.exit_code == 0) << std::oct << c.mode;
    if (c.exit_code != 0) {
      EXPECT_TRUE(door.wait_for_text(
          "Runtime error 5 at file open: counter.dat. " + dir_.path_of("counter.dat") + c.why, 0ms))
          << door.screen_text();
    }
  }
}

// A door directory that root made (as `tindrel --init` run by root does),
// and a door that runs as the BBS's user: the stop says whose the
// directory is, whom the door runs as, and what to do.
TEST_F(NodesE2e, AUserWhoMayNotWriteTheDirectoryIsToldWhoseItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs the door as nobody, which only root may do";
  ReachableDoor door_copy;
  ASSERT_FALSE(door_copy.path().empty()) << "no copy of " << door_binary() << " in /tmp";
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  PtyOptions options = dir_.options();
  options.argv[0] = door_copy.path();
  options.uid = kNobody;
  options.gid = kNobody;
  PtySession door(options);
  ASSERT_EQ(door.wait_exit(20s), 5) << door.screen_text();
  EXPECT_TRUE(door.wait_for_text("Runtime error 5 at file create: counter.dat. " +
                                     dir_.path_of("counter.dat") +
                                     ": Permission denied, its directory is owned by root and "
                                     "the door runs as nobody; `chown` the directory to the "
                                     "door's user.",
                                 0ms))
      << door.screen_text();
  EXPECT_FALSE(dir_.exists("counter.dat"));
}

// Another user's link in place of one of the door's files, planted by that
// user in a door directory that everyone may write (a shared-user set-up):
// the door, run as root, stops naming the file and the victim is untouched.
// The door's user's own link is followed as it always was.
TEST_F(NodesE2e, LinksAnotherUserPlantedAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "plants links as nobody, which only root may do";
  std::filesystem::permissions(dir_.path(),
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  struct Case {
    const char* file;
    bool planted_by_nobody;
    const char* stop;  // empty: the page runs
  };
  const Case kCases[] = {
      {"counter.dat", true, "Runtime error 5 at file open: counter.dat."},
      {"ext_chat.bat", true, "Runtime error 5 at file create: ext_chat.bat."},
      {"tindrel.log", true, "Runtime error 5 at file create: tindrel.log."},
      {"tindrel.log", false, ""},
  };
  const std::string victim = dir_.path_of("victim");
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file) +
                 (c.planted_by_nobody ? " planted by nobody" : " the sysop's"));
    for (const char* f : {"counter.dat", "ext_chat.bat", "tindrel.log", "victim"})
      std::filesystem::remove(dir_.path_of(f));
    dir_.write("victim", "root's own\n");
    const std::string link = dir_.path_of(c.file);
    pid_t planter = ::fork();
    if (planter == 0) {
      bool dropped = !c.planted_by_nobody || (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
      ::_exit(dropped && ::symlink(victim.c_str(), link.c_str()) == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(planter, &status, 0), planter);
    ASSERT_EQ(status, 0) << "the link was not planted";
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.planted_by_nobody ? static_cast<uid_t>(kNobody) : 0u);

    PtySession door(dir_.options());
    // The counter is read at the start, ext_chat.bat and the log written
    // once the reason is in.
    if (std::string(c.file) != "counter.dat") type_reason(door, "through a link");
    if (!c.planted_by_nobody) answer(door);
    ASSERT_EQ(door.wait_exit(20s), *c.stop ? 5 : 0) << door.screen_text();
    if (*c.stop) {
      EXPECT_TRUE(door.wait_for_text(std::string(c.stop) + " " + link +
                                         ": a symbolic link owned by nobody, not by root (the "
                                         "door's user) or root (the directory's owner); remove it.",
                                     0ms))
          << door.screen_text();
      EXPECT_EQ(dir_.read("victim"), "root's own\n");
    } else {
      EXPECT_NE(dir_.read("victim").value_or("").find("Chat Reason was - through a link"),
                std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
}

}  // namespace
