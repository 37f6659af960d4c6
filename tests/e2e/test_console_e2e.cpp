// The sysop's console end to end: the door on a pty takes the terminal into
// raw mode, draws its screen, and gives the terminal back as it found it on
// every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pty_session.h"

namespace {

using namespace std::chrono_literals;

std::string door_binary() {
  const char* other = std::getenv("TINDREL_E2E_BINARY");
  return other != nullptr && *other != '\0' ? other : TINDREL_BINARY;
}

class ConsoleE2e : public ::testing::Test {
 protected:
  ConsoleE2e() {
    char tmpl[] = "/tmp/tindrel-e2e-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  ~ConsoleE2e() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }

  PtyOptions options() {
    PtyOptions o;
    o.argv = {door_binary()};
    o.cwd = dir_;
    o.env = {{"TINDREL_KEY_TEST_US", "500"}, {"TERM", "xterm"}};
    return o;
  }

  std::string dir_;
};

// The settings a sysop's shell has: canonical input, echo, signals, CR to
// NL on input, output post-processing.
void expect_sysop_settings(const termios& now, const termios& before) {
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  EXPECT_EQ(now.c_cflag, before.c_cflag);
  EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_NE(now.c_lflag & ICANON, 0u);
  EXPECT_NE(now.c_lflag & ECHO, 0u);
}

void expect_raw(const termios& now) {
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(now.c_iflag & ICRNL, 0u);
}

TEST_F(ConsoleE2e, BannerThenTheTerminalBackAfterTheRun) {
  // No control file: the door reports it and ends by itself.
  PtySession door(options());
  ASSERT_TRUE(door.started());
  EXPECT_TRUE(door.wait_for_text(" ANSI-BBS driver routines installed.", 10s))
      << door.screen_text();
  expect_raw(door.termios_now());
  EXPECT_TRUE(door.wait_for_text("ERROR: ", 10s)) << door.screen_text();
  auto code = door.wait_exit(20s);
  ASSERT_TRUE(code.has_value()) << door.screen_text();
  EXPECT_EQ(*code, 78) << "the control file is missing";
  EXPECT_FALSE(door.killed_by_signal());
  expect_sysop_settings(door.termios_now(), door.termios_before());
  // The cursor was shown again and the colours reset on the way out.
  std::string tail = door.transcript().substr(door.transcript().rfind("\x1b[0m"));
  EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos);
}

TEST_F(ConsoleE2e, SigtermWhileWaitingForAKeyGivesTheTerminalBack) {
  write_file("tindrel.ctl", "BBSTYPE LOCAL\r\n");
  PtySession door(options());
  ASSERT_TRUE(door.started());
  // The local logon waits at the console for the caller's name.
  ASSERT_TRUE(door.wait_for_text("Please enter your name below", 10s)) << door.screen_text();
  door.pump(200ms);
  expect_raw(door.termios_now());
  door.kill(SIGTERM);
  auto code = door.wait_exit(10s);
  ASSERT_TRUE(code.has_value()) << door.screen_text();
  EXPECT_FALSE(door.killed_by_signal());  // halted through the exit procedures
  EXPECT_EQ(*code, 128 + SIGTERM);
  expect_sysop_settings(door.termios_now(), door.termios_before());
}

TEST_F(ConsoleE2e, TypedNameIsEchoedOnTheDoorsScreen) {
  write_file("tindrel.ctl", "BBSTYPE LOCAL\r\n");
  PtySession door(options());
  ASSERT_TRUE(door.wait_for_text("Please enter your name below", 10s)) << door.screen_text();
  door.mark();
  door.send_keys(
      "jo\x7f"
      "ane");  // a backspace on the way
  EXPECT_TRUE(door.wait_for_text(">jane", 5s)) << door.screen_text();
  door.kill(SIGHUP);
  auto code = door.wait_exit(10s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 128 + SIGHUP);
  expect_sysop_settings(door.termios_now(), door.termios_before());
}

}  // namespace
