// A door left idle at the chat-reason prompt, with the door's own key test
// time: it sleeps between the changes it must show, and the status line's
// clock still counts down second by second on the sysop's console. The
// caller is at the console, on a pty line through either driver, or on a TCP
// connection the door made.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "caller_end.h"
#include "door_dir.h"
#include "loopback.h"
#include "pty_session.h"

namespace {

using namespace std::chrono_literals;

struct IdleCase {
  const char* name;
  const char* control;  // tindrel.ctl
  enum Line { None, Pty, Tcp } line;
};

const IdleCase kIdleCases[] = {
    {"AtTheConsole", "BBSTYPE SYSOP\r\n", IdleCase::None},
    {"FossilOnAPty", "BBSTYPE DOORSYS\r\n", IdleCase::Pty},
    {"InternalOnAPty", "BBSTYPE DOORSYS\r\nINTERNAL\r\n", IdleCase::Pty},
    {"FossilOnTcp", "BBSTYPE DOORSYS\r\n", IdleCase::Tcp},
    {"InternalOnTcp", "BBSTYPE DOORSYS\r\nINTERNAL\r\n", IdleCase::Tcp},
};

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
    if (GetParam().line == IdleCase::Pty) {
      caller_fd_ = open_pty_master();
      ASSERT_GE(caller_fd_, 0);
      set_env(options_, "TINDREL_COM1", ::ptsname(caller_fd_));
    } else if (GetParam().line == IdleCase::Tcp) {
      int port = 0;
      listener_ = listen_loopback(port);
      ASSERT_GE(listener_, 0);
      set_env(options_, "TINDREL_COM1", "tcp:127.0.0.1:" + std::to_string(port));
    }
  }
  void TearDown() override {
    if (listener_ >= 0) ::close(listener_);
  }

  DoorDir dir_;
  PtyOptions options_;
  int caller_fd_ = -1;
  int listener_ = -1;
};

TEST_P(IdleDoorE2e, TheStatusLineClockCountsDownEverySecond) {
  PtySession door(options_);
  ASSERT_TRUE(door.started());
  if (GetParam().line == IdleCase::Tcp) {
    // The door connects while it starts; accept blocks until it has.
    caller_fd_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(caller_fd_, 0);
  }
  std::optional<CallerEnd> caller;
  if (caller_fd_ >= 0) caller.emplace(caller_fd_);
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

INSTANTIATE_TEST_SUITE_P(Waits, IdleDoorE2e, ::testing::ValuesIn(kIdleCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
