// The host's wait over real descriptors: a caller's hang-up ends it as input
// does, what it saw on a line stands until the door stops to wait again, and
// a carrier that can only be sampled is checked at most four times a second.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/host/host_io.h"
#include "platform/host/host_line.h"

namespace {

// A HostLine on COM1 whose caller's end the test holds: a socket pair or a
// pty, the door's end handed over as fd:N.
class HostWaitTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);
    if (GetParam()) {
      int fds[2];
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
      door_end_ = fds[0];
      caller_ = fds[1];
    } else {
      caller_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(caller_, 0);
      ASSERT_EQ(::grantpt(caller_), 0);
      ASSERT_EQ(::unlockpt(caller_), 0);
      door_end_ = ::open(::ptsname(caller_), O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(door_end_, 0);
    }
    ::setenv("TINDREL_COM1", ("fd:" + std::to_string(door_end_)).c_str(), 1);
    ::setenv("TINDREL_TELNET", "off", 1);
    ASSERT_TRUE(line_.open(1));
  }
  void TearDown() override {
    line_.close();
    for (int fd : {caller_, door_end_})
      if (fd >= 0) ::close(fd);
    ::unsetenv("TINDREL_COM1");
    ::unsetenv("TINDREL_TELNET");
  }
  void hang_up() {
    ::close(caller_);
    caller_ = -1;
  }

  HostLine line_;
  int caller_ = -1, door_end_ = -1;
};

constexpr std::int64_t kLong = 10'000'000'000;  // a wait that only an event ends

TEST_P(HostWaitTest, AHangUpEndsTheWaitAndIsCarrierLoss) {
  EXPECT_EQ(host_wait_input(-1, true, 20'000'000), static_cast<unsigned>(kWaitTimedOut));
  EXPECT_TRUE(line_.carrier());
  hang_up();
  EXPECT_NE(host_wait_input(-1, true, kLong) & kWaitLine, 0u);
  EXPECT_FALSE(line_.carrier());
  // A gone line no longer ends waits.
  EXPECT_EQ(host_wait_input(-1, true, 20'000'000), static_cast<unsigned>(kWaitTimedOut));
}

TEST_P(HostWaitTest, WhatTheWaitSawStandsUntilTheDoorStopsToWaitAgain) {
  EXPECT_FALSE(host_input_quiet(door_end_));
  EXPECT_EQ(host_wait_input(-1, true, 20'000'000), static_cast<unsigned>(kWaitTimedOut));
  EXPECT_TRUE(host_input_quiet(door_end_));
  // A wait over the console alone does not look at the line.
  EXPECT_EQ(host_wait_input(-1, false, 0), static_cast<unsigned>(kWaitTimedOut));
  EXPECT_FALSE(host_input_quiet(door_end_));

  EXPECT_EQ(host_wait_input(-1, true, 20'000'000), static_cast<unsigned>(kWaitTimedOut));
  ASSERT_EQ(::write(caller_, "k", 1), 1);
  ::usleep(20000);
  // As the door sees the line after the wait, the byte came just after it.
  EXPECT_FALSE(line_.data_ready());
  // A pause, a key read or a drain (all flush the lines) asks afresh.
  host_flush_lines();
  EXPECT_TRUE(line_.data_ready());
  EXPECT_EQ(line_.read_byte(), 'k');

  // A wait that a byte ended has taken it into the line already.
  ASSERT_EQ(::write(caller_, "j", 1), 1);
  EXPECT_NE(host_wait_input(-1, true, kLong) & kWaitLine, 0u);
  EXPECT_FALSE(host_input_quiet(door_end_));
  EXPECT_EQ(line_.read_byte(), 'j');
}

INSTANTIATE_TEST_SUITE_P(Lines, HostWaitTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "SocketPair" : "Pty");
});

// A line whose carrier only a check can see, as a serial port's DCD: a pipe
// that never becomes readable stands in for the port.
class CarrierCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe2(pipe_, O_CLOEXEC), 0); }
  void TearDown() override {
    host_unwatch_input(pipe_[0]);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }
  static bool check(void* test) {
    auto* t = static_cast<CarrierCheckTest*>(test);
    ++t->checks_;
    return t->checks_ < t->lost_at_;
  }
  int pipe_[2] = {-1, -1};
  int checks_ = 0;
  int lost_at_ = 1 << 30;
};

TEST_F(CarrierCheckTest, ALongWaitChecksAtMostFourTimesASecond) {
  host_watch_input(pipe_[0], nullptr, this, check);
  EXPECT_EQ(host_wait_input(-1, true, 1'000'000'000), static_cast<unsigned>(kWaitTimedOut));
  // Every quarter second, from the start of the wait on: it woke to look.
  EXPECT_GE(checks_, 3);
  EXPECT_LE(checks_, 5);
  // Short waits one after another (key tests) share the same four a second.
  int before = checks_;
  for (int i = 0; i < 100; ++i) host_wait_input(-1, true, 1'000'000);
  EXPECT_LE(checks_ - before, 1);
}

TEST_F(CarrierCheckTest, ACarrierFoundGoneEndsTheWaitAsInputWould) {
  lost_at_ = 3;  // the third look finds it gone
  host_watch_input(pipe_[0], nullptr, this, check);
  EXPECT_EQ(host_wait_input(-1, true, kLong), static_cast<unsigned>(kWaitLine));
  EXPECT_EQ(checks_, 3);
}

TEST_F(CarrierCheckTest, WaitsWithoutTheLinesCheckNothing) {
  host_watch_input(pipe_[0], nullptr, this, check);
  host_wait_input(-1, false, 300'000'000);
  EXPECT_EQ(checks_, 0);
}

// A byte a line holds back for its pace ends the next wait on the lines at
// its due time, as if the line had brought it, and only that wait; a wait
// without the lines leaves it for the next one that watches them.
TEST(HeldByteTest, ItsDueTimeEndsTheNextLineWaitOnce) {
  constexpr std::int64_t kLong = 10'000'000'000;
  host_wake_lines_by(host_monotonic_ns() + 5'000'000);
  EXPECT_EQ(host_wait_input(-1, false, 20'000'000), static_cast<unsigned>(kWaitTimedOut));
  std::uint64_t start = host_monotonic_ns();
  EXPECT_EQ(host_wait_input(-1, true, kLong), static_cast<unsigned>(kWaitLine));
  EXPECT_LT(host_monotonic_ns() - start, static_cast<std::uint64_t>(kLong / 2));
  EXPECT_EQ(host_wait_input(-1, true, 20'000'000), static_cast<unsigned>(kWaitTimedOut));

  // Of two holds the earlier counts; one already due ends the wait at once.
  host_wake_lines_by(host_monotonic_ns() + kLong);
  host_wake_lines_by(host_monotonic_ns() - 1);
  EXPECT_EQ(host_wait_input(-1, true, kLong), static_cast<unsigned>(kWaitLine));
  EXPECT_EQ(host_wait_input(-1, true, 20'000'000), static_cast<unsigned>(kWaitTimedOut));
}

}  // namespace
