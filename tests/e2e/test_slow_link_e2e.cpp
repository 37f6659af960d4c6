// A caller behind a slow link: Debian's telnet client, on a pty whose
// terminal (libvterm) answers the door's character-set question, reaches
// the door through a relay of our own that delays every byte each way and
// spreads the client's bytes 2 to 60 ms apart. Whatever the delay, the
// terminal's answer (in time or late), a function key and a modified arrow
// never reach the screen or the log; an arrow is still one key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "door_dir.h"
#include "pty_session.h"
#include "slow_relay.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kTelnet = "/usr/bin/inetutils-telnet";

class SlowLinkE2e : public ::testing::TestWithParam<int> {};

TEST_P(SlowLinkE2e, SequencesAndLateAnswersAreNeverTyped) {
  if (access(kTelnet, X_OK) != 0)
    GTEST_SKIP() << kTelnet << " is not installed (make test installs it)";
  const int delay_ms = GetParam();
  SlowRelay relay(std::chrono::milliseconds(delay_ms), static_cast<unsigned>(delay_ms));
  ASSERT_TRUE(relay.ready());
  DoorDir dir;
  dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  dir.write("DOOR.SYS", remote_door_sys("COM1:"));
  dir.write("tindrel.cfg", PageConfig{}.bytes());
  dir.write_recording_player();
  // The caller first, as a BBS starts the door for a caller who is there.
  PtyOptions c;
  c.argv = {kTelnet, "127.0.0.1", std::to_string(relay.client_port())};
  c.env = {{"TERM", "xterm"}, {"LANG", "C.UTF-8"}};
  PtySession client(c);
  ASSERT_TRUE(client.started());
  ASSERT_TRUE(relay.client_in(10s));
  PtyOptions o = dir.options();
  set_env(o, "TINDREL_COM1", "tcp:127.0.0.1:" + std::to_string(relay.door_port()));
  set_env(o, "TINDREL_TELNET", "server");
  PtySession door(o);
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(client.wait_for_text("Why would you like to chat", 30s)) << client.screen_text();
  client.pump(200ms);

  // F5, a modified arrow, a cursor-position report typed as if late, F1,
  // and Left, which is typed as a dot.
  client.send_keys(
      "ab\x1b[15~"
      "c\x1b[1;5A"
      "d\x1b[25;2R"
      "e\x1bOP"
      "f\x1b[D"
      "g\r");
  ASSERT_TRUE(client.wait_for_text("Press any key to go back", 60s)) << client.screen_text();
  // Over the bar, whose blocks are right for the terminal only when the
  // answer came in time: on the slowest links it comes late, and cp437
  // stays (a wrong choice there is no stray byte).
  EXPECT_TRUE(client.wait_for_text("abcdef.g", 0ms)) << client.screen_text();
  std::string screen = client.screen_text();
  std::printf("%d ms each way: the answer came %s\n", delay_ms,
              screen.find("\u2588") != std::string::npos ? "in time (utf8)" : "late (cp437)");
  for (const char* stray : {"15~", "~", "5A", ";", "25", "R", "OP", "["})
    EXPECT_EQ(screen.find(stray), std::string::npos) << stray << " on the screen:\n" << screen;
  client.send_keys("k");
  EXPECT_EQ(door.wait_exit(30s), 0) << door.screen_text();
  std::string log = dir.read("tindrel.log").value_or("");
  EXPECT_NE(log.find("\r\nChat Reason was - abcdef.g\r\n---"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Delays, SlowLinkE2e, ::testing::Values(50, 150, 300, 600),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

}  // namespace
