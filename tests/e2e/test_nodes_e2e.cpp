// Several nodes of one BBS paging from one door directory at the same
// moment, and a door run as an unprivileged user: counter.dat stays one
// valid record that counts every page, tindrel.log holds whole entries only,
// and a file the user may not write stops the door before anything changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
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
  };
  const Case cases[] = {{0666, 0, 4}, {0444, 5, 3}};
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
      EXPECT_TRUE(door.wait_for_text("Runtime error 5 at file open: counter.dat.", 0ms))
          << door.screen_text();
    }
  }
}

}  // namespace
