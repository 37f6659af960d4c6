// A door left idle at the chat-reason prompt, with the door's own key test
// time: it sleeps between the changes it must show, and the status line's
// clock still counts down second by second on the sysop's console. The
// caller is at the console, or on every kind of line in kE2eLineKinds
// through either driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "caller_end.h"
#include "door_dir.h"
#include "line_of_kind.h"
#include "platform/host/line_kind_cases.h"
#include "pty_session.h"

namespace {

using namespace std::chrono_literals;

struct IdleCase {
  std::string name;
  std::string control;      // tindrel.ctl
  const E2eLineKind* line;  // nullptr: the caller is at the console
};

void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.name; }

std::vector<IdleCase> idle_cases() {
  std::vector<IdleCase> cases = {
      {.name = "AtTheConsole", .control = "BBSTYPE SYSOP\r\n", .line = nullptr}};
  for (const E2eLineKind& kind : kE2eLineKinds) {
    cases.push_back({.name = std::string("FossilOn") + kind.name,
                     .control = "BBSTYPE DOORSYS\r\n",
                     .line = &kind});
    cases.push_back({.name = std::string("InternalOn") + kind.name,
                     .control = "BBSTYPE DOORSYS\r\nINTERNAL\r\n",
                     .line = &kind});
  }
  return cases;
}

// The time left that the status line shows from column 70, in seconds
// ("29:60" is 1800, "29:59" 1799); -1 when the row holds none.
int shown_seconds(const PtySession& door) {
  std::string r = door.screen_row(25);
  std::size_t colon = r.find(':', 69);
  if (r.size() < 72 || colon == std::string::npos) return -1;
  return std::atoi(r.c_str() + 69) * 60 + std::atoi(r.c_str() + colon + 1);
}

class IdleDoorE2e : public ::testing::TestWithParam<IdleCase> {
 protected:
  void SetUp() override {
    dir_.write("tindrel.ctl", GetParam().control);
    dir_.write("DOOR.SYS", remote_door_sys("COM1:"));
    dir_.write("tindrel.cfg", PageConfig{}.bytes());
    dir_.write_recording_player();
    // The door's default key test: 500 us.
    options_ = dir_.options({}, "", "500");
    if (GetParam().line != nullptr) line_.emplace(*GetParam().line, options_);
  }

  DoorDir dir_;
  PtyOptions options_;
  std::optional<LineOfKind> line_;
};

TEST_P(IdleDoorE2e, TheStatusLineClockCountsDownEverySecond) {
  ASSERT_FALSE(HasFailure());
  PtySession door(options_);
  ASSERT_TRUE(door.started());
  std::optional<CallerEnd> caller;
  if (line_) {
    int fd = line_->take_caller_end();
    ASSERT_GE(fd, 0);
    caller.emplace(fd);
  }
  ASSERT_TRUE(door.wait_for_text("Why would you like to chat", 10s)) << door.screen_text();

  // Watched for a little over four seconds: every second shown once, in
  // order, none left out.
  std::vector<int> seen;
  auto end = std::chrono::steady_clock::now() + 4300ms;
  while (std::chrono::steady_clock::now() < end) {
    if (caller) caller->wait_for("\x01\x02", 0ms);  // keeps the caller's side read
    door.pump(10ms);
    int s = shown_seconds(door);
    if (s >= 0 && (seen.empty() || seen.back() != s)) seen.push_back(s);
  }
  ASSERT_GE(seen.size(), 4u) << door.screen_row(25);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 1] - 1) << i;
  door.kill(SIGTERM);
  EXPECT_TRUE(door.wait_exit(10s).has_value());
}

INSTANTIATE_TEST_SUITE_P(Waits, IdleDoorE2e, ::testing::ValuesIn(idle_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
