// The command line as a Linux program's: --help and --version answer on
// standard output without touching the terminal; every other argument,
// of any length and any bytes, keeps the door's own meaning and never
// crashes it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "door_dir.h"
#include "pty_session.h"

namespace {

using namespace std::chrono_literals;

TEST(CommandLineE2e, HelpAndVersionPrintAndExitZeroWithTheTerminalUntouched) {
  struct Case {
    const char* arg;
    const char* first_line;
  } cases[] = {
      {"--help", "Usage: tindrel [/Nnode] [/Pdrop-path] [/L | /M | /S]"},
      {"--version", "tindrel 1.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    DoorDir dir;  // no tindrel.ctl: the door itself would stop with 78
    PtySession door(dir.options({c.arg}));
    ASSERT_EQ(door.wait_exit(10s), 0);
    door.pump(50ms);
    const std::string& out = door.transcript();
    EXPECT_EQ(out.rfind(std::string(c.first_line) + "\r\n", 0), 0u) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no drawing, no raw mode";
    termios now = door.termios_now(), was = door.termios_before();
    EXPECT_EQ(now.c_lflag, was.c_lflag);
    EXPECT_EQ(door.screen_text().find("ANSI-BBS"), std::string::npos);
  }
}

TEST(CommandLineE2e, ArgumentsOfAnyContentKeepTheirMeaning) {
  std::string all_bytes;
  for (int b = 1; b < 256; ++b) all_bytes += static_cast<char>(b);
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"an empty argument", {""}},
      {"10,000 characters", {std::string(10000, 'x')}},
      {"a 10,000-character drop path", {"/P" + std::string(10000, 'p')}},
      {"a 10,000-digit node", {"/N" + std::string(10000, '9')}},
      {"every byte value", {all_bytes, "/" + all_bytes}},
      {"--help with more", {"--help", "/N2"}},
      {"--version after an option", {"/N2", "--version"}},
      {"lone slashes", {"/", "//", "/?x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorDir dir;
    dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
    PtySession door(dir.options(c.args, "@2026-03-07 09:05:00 x10"));
    ASSERT_TRUE(door.started());
    // Read, applied and ignored as the door's options: the door goes on
    // to the drop file, which is not there.
    auto status = door.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << door.screen_text();
    EXPECT_FALSE(door.killed_by_signal());
    EXPECT_EQ(*status, 66) << door.screen_text();
    EXPECT_TRUE(door.wait_for_text("ERROR: Cannot load DOOR.SYS", 0ms));
  }
}

}  // namespace
