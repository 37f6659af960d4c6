// The host keyboard on a real terminal: a pty stands in for the sysop's
// console (TINDREL_CONSOLE), the test types on its other side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/host/host_keyboard.h"
#include "platform/host/host_signal.h"
#include "platform/host/host_terminal.h"
#include "platform/pc/runtime.h"
#include "platform/pc/text_screen.h"

namespace {

class HostKeyboardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_path_ = ptsname(master_);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    setenv("TINDREL_CONSOLE", slave_path_.c_str(), 1);
    host_signal_startup();
    host_terminal_startup(screen_);
    unsetenv("TINDREL_CONSOLE");
  }
  static void TearDownTestSuite() {
    host_terminal_shutdown();
    // Headless again, so that no later test hands a program this suite's
    // pty, closed by then, for the sysop's console.
    static TextScreen headless;
    setenv("TINDREL_CONSOLE", "none", 1);
    host_terminal_startup(headless);
    unsetenv("TINDREL_CONSOLE");
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) signal(sig, SIG_DFL);
    close(master_);
  }
  void SetUp() override { drain(); }

  // What the door drew since the last call.
  static std::string drain() {
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = read(master_, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
    return all;
  }
  static void type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Key tests until one finds a key (bounded: 4000 tests, about two seconds).
  static bool key_within(HostKeyboard& k) {
    for (int i = 0; i < 4000; ++i)
      if (k.key_pressed()) return true;
    return false;
  }
  static termios console_settings() {
    int fd = open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(fd, &t);
    close(fd);
    return t;
  }

  static inline int master_ = -1;
  static inline std::string slave_path_;
  static inline TextScreen screen_;
};

TEST_F(HostKeyboardTest, KeyTestNeverTakesTheKey) {
  HostKeyboard k(500000);
  type("ab\x1b[A");
  ASSERT_TRUE(key_within(k));
  EXPECT_TRUE(k.key_pressed());
  EXPECT_EQ(k.read_key(), 'a');
  EXPECT_EQ(k.read_key(), 'b');
  EXPECT_EQ(k.read_key(), 0);
  EXPECT_EQ(k.read_key(), 72);
  EXPECT_FALSE(k.key_pressed());
}

TEST_F(HostKeyboardTest, LoneEscapeArrivesAfterItsTimeout) {
  HostKeyboard k(500000);
  type("\x1b");
  EXPECT_FALSE(k.key_pressed());  // the byte is in, the key not yet
  ASSERT_TRUE(key_within(k));
  EXPECT_EQ(k.read_key(), 27);
  type("\x1b");
  EXPECT_EQ(k.read_key(), 27);  // read_key waits out the time-out itself
}

TEST_F(HostKeyboardTest, ConsoleIsRawAndDrawnOnTheKeyTest) {
  termios t = console_settings();
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  HostKeyboard k(500000);
  screen_.write("Hello from the door");
  k.key_pressed();
  EXPECT_NE(drain().find("Hello from the door"), std::string::npos);
  k.key_pressed();
  EXPECT_EQ(drain(), "");  // nothing changed, nothing drawn

  host_terminal_give_back();
  t = console_settings();
  EXPECT_NE(t.c_lflag & ICANON, 0u);
  EXPECT_NE(t.c_lflag & ECHO, 0u);
  host_terminal_take_again();
  EXPECT_NE(drain().find("Hello from the door"), std::string::npos);  // repainted whole
  EXPECT_EQ(console_settings().c_lflag & ECHO, 0u);
}

TEST_F(HostKeyboardTest, EndingSignalHaltsTheWait) {
  HostKeyboard k(500000);
  struct Case {
    int sig;
    bool read;  // in read_key rather than the key test
  };
  for (Case c : {Case{SIGTERM, false}, Case{SIGHUP, true}, Case{SIGINT, false}}) {
    raise(c.sig);
    int code = -1;
    try {
      if (c.read)
        k.read_key();
      else
        k.key_pressed();
    } catch (const Halt& h) {
      code = h.code;
    }
    EXPECT_EQ(code, 128 + c.sig) << c.sig;
  }
  EXPECT_FALSE(k.key_pressed());  // a signal halts once
}

}  // namespace
