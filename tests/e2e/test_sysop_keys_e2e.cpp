// The sysop's ALT-C chat and ALT-D drop to the command interpreter on the
// real door: the terminal handed over to the interpreter and taken back, and
// a chat typed from both ends of the call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "door_dir.h"
#include "pty_session.h"

namespace {

using namespace std::chrono_literals;

std::string read_caller(int fd, const std::string& until, std::chrono::milliseconds timeout) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + timeout;
  while (got.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char buf[512];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
  }
  return got;
}

TEST(SysopKeysE2e, DropToTheInterpreterHandsTheTerminalOverAndBack) {
  DoorDir dir;
  dir.write("tindrel.ctl", "BBSTYPE SYSOP\r\nSYSOPFIRST jo\r\nSYSOPLAST doe\r\n");
  dir.write("tindrel.cfg", PageConfig{}.bytes());
  dir.write_recording_player();
  // The interpreter records how it found the terminal, then leaves.
  dir.write("shell.sh",
            "#!/bin/sh\nstty -a > stty.txt\necho \"$#\" > args.txt\n"
            "tty > tty.txt\nreadlink /proc/$$/fd/2 > stderr.txt\necho in the shell\nsleep 0.3\n");
  chmod(dir.path_of("shell.sh").c_str(), 0755);
  PtyOptions o = dir.options();
  set_env(o, "COMSPEC", dir.path_of("shell.sh"));
  PtySession door(o);
  ASSERT_TRUE(door.wait_for_text("Why would you like to chat", 10s));
  door.send_keys("ab");
  ASSERT_TRUE(door.wait_for_text(":ab", 5s));
  door.send_keys(
      "\x1b"
      "d");  // ALT-D
  ASSERT_TRUE(door.wait_for_text("Sysop dropping to Dos, please stand-by....", 5s));
  ASSERT_TRUE(door.wait_for_text("in the shell", 5s)) << door.screen_text();
  door.mark();
  // Back from the interpreter: the door's screen is drawn again whole.
  ASSERT_TRUE(door.wait_for_text("Why would you like to chat", 5s)) << door.screen_text();
  door.send_keys("c\r");
  ASSERT_TRUE(door.wait_for_text("Chat Reason is - abc", 5s)) << door.screen_text();
  ASSERT_TRUE(door.wait_for_text("Press any key to go back", 10s)) << door.screen_text();
  door.send_keys("k");
  auto stty = dir.read("stty.txt");
  ASSERT_TRUE(stty.has_value());
  // The interpreter got the terminal in its ordinary mode: echo and lines.
  EXPECT_NE(stty->find(" icanon"), std::string::npos) << *stty;
  EXPECT_NE(stty->find(" echo "), std::string::npos) << *stty;
  EXPECT_EQ(dir.read("args.txt"), "0\n");
  // Its standard input and error are the console's terminal too.
  std::string tty = dir.read("tty.txt").value_or("");
  EXPECT_EQ(tty.rfind("/dev/pts/", 0), 0u) << tty;
  EXPECT_EQ(dir.read("stderr.txt"), tty);
  EXPECT_EQ(door.wait_exit(20s).value_or(-1), 0);
}

// A caller who hangs up while the sysop is in the interpreter ends the call
// as soon as the sysop is back: a lost carrier, not a line that was never
// there, through either driver.
TEST(SysopKeysE2e, HangUpDuringTheInterpreterEndsTheCallOnTheReturn) {
  for (const char* driver : {"", "INTERNAL\r\n"}) {
    SCOPED_TRACE(*driver ? "internal driver" : "FOSSIL driver");
    DoorDir dir;
    dir.write("tindrel.ctl", std::string("BBSTYPE DOORSYS\r\n") + driver);
    dir.write("DOOR.SYS", remote_door_sys("COM2:"));
    dir.write("tindrel.cfg", PageConfig{}.bytes());
    dir.write_recording_player();
    dir.write("shell.sh", "#!/bin/sh\necho in the shell\nsleep 1\n");
    chmod(dir.path_of("shell.sh").c_str(), 0755);
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    // Held while the door runs: the pty's number is not given to another
    // test's pty once the caller hangs up, which the door's open again on
    // the return would then reach.
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    PtyOptions o = dir.options();
    set_env(o, "COMSPEC", dir.path_of("shell.sh"));
    set_env(o, "TINDREL_COM2", ptsname(master));
    PtySession door(o);
    ASSERT_NE(read_caller(master, "Why would you like to chat", 10s).find("to chat"),
              std::string::npos);
    door.send_keys(
        "\x1b"
        "d");  // ALT-D
    ASSERT_TRUE(door.wait_for_text("in the shell", 5s)) << door.screen_text();
    close(master);  // the caller hangs up
    EXPECT_EQ(door.wait_exit(10s).value_or(-1), 0) << door.screen_text();
    EXPECT_NE(door.transcript().find("Carrier Dropped, returning to BBS."), std::string::npos)
        << door.screen_text();
    close(slave);
  }
}

TEST(SysopKeysE2e, ForcedChatFromBothEnds) {
  DoorDir dir;
  dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  dir.write("DOOR.SYS", remote_door_sys("COM1:"));
  dir.write("tindrel.cfg", PageConfig{}.bytes());
  dir.write_recording_player();
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  grantpt(master);
  unlockpt(master);
  PtyOptions o = dir.options();
  set_env(o, "TINDREL_COM1", ptsname(master));
  // The caller's end here is no terminal that answers the character-set
  // question; the chat is the thing tried.
  set_env(o, "TINDREL_CALLER_CHARSET", "cp437");
  PtySession door(o);
  ASSERT_NE(read_caller(master, "Why would you like to chat", 10s).find("Why would"),
            std::string::npos);
  door.send_keys(
      "\x1b"
      "c");  // ALT-C
  std::string got = read_caller(master, "Chat mode enabled. ESC exits.\r\n", 5s);
  EXPECT_NE(got.find("Chat mode enabled. ESC exits."), std::string::npos) << got;
  ASSERT_EQ(write(master, "hi", 2), 2);
  got = read_caller(master, "hi", 5s);
  ASSERT_NE(got.find("\x1b[1;33mhi"), std::string::npos) << got;  // the caller's echo, in yellow
  door.send_keys("yo");
  got = read_caller(master, "yo", 5s);
  // The sysop's words reach the caller in light blue, after the caller's yellow.
  EXPECT_NE(got.find("\x1b[1;34myo"), std::string::npos) << got;
  ASSERT_TRUE(door.wait_for_text("hiyo", 5s)) << door.screen_text();
  // On the sysop's screen too: the caller's letters yellow, the sysop's light
  // blue (the terminal's bright yellow 11 and bright blue 12).
  for (int row = 1; row <= 25; ++row) {
    std::size_t col = door.screen_row(row).find("hiyo");
    if (col == std::string::npos) continue;
    EXPECT_EQ(door.colours(row, static_cast<int>(col) + 1).fore, 11);
    EXPECT_EQ(door.colours(row, static_cast<int>(col) + 3).fore, 12);
  }
  ASSERT_EQ(write(master, "\x1b", 1), 1);  // the caller's ESC ends the chat
  usleep(200000);
  ASSERT_EQ(write(master, "why\r", 4), 4);
  ASSERT_TRUE(door.wait_for_text("Chat Reason is - why", 10s)) << door.screen_text();
  close(master);
  EXPECT_EQ(door.wait_exit(20s).value_or(-1), 0);
}

}  // namespace
