// Callers of today's Linux BBS packages, over real TCP sockets on the
// loopback: the caller's own telnet connection handed to the door as a
// descriptor with a DOOR32.SYS, a connection the door makes back to the BBS,
// and a caller whose terminal speaks UTF-8.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "caller_end.h"
#include "door_dir.h"
#include "loopback.h"
#include "page/page_screen.h"
#include "pty_session.h"

namespace {

using namespace std::chrono_literals;

const std::string IAC = "\xff", DO = "\xfd", WILL = "\xfb", SB = "\xfa", SE = "\xf0";

// A listening socket on 127.0.0.1 with a port of the kernel's choosing.
class Loopback {
 public:
  Loopback() { fd_ = listen_loopback(port_); }
  ~Loopback() { close(fd_); }
  int port() const { return port_; }
  // The next connection, or -1 when none came in time.
  int accept_one(std::chrono::milliseconds timeout) { return accept_within(fd_, timeout); }
  int connect_one() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback_address(port_);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The door started headless in its directory, as a BBS starts a native
// door: the given environment only, and `lent` (when not -1) as its
// descriptor 3.
class HeadlessDoor {
 public:
  HeadlessDoor(const DoorDir& dir, std::vector<std::string> env, int lent) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // Nothing else of the test's reaches the door at 3 and 4 (a test runner
    // may hold descriptors there): opened over, then closed. The lent one
    // waits out of the way meanwhile, wherever the test holds it.
    constexpr int kAside = 200;
    if (lent >= 0) posix_spawn_file_actions_adddup2(&fa, lent, kAside);
    for (int fd : {3, 4}) {
      posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addclose(&fa, fd);
    }
    if (lent >= 0) {
      posix_spawn_file_actions_adddup2(&fa, kAside, 3);
      posix_spawn_file_actions_addclose(&fa, kAside);
    }
    posix_spawn_file_actions_addchdir_np(&fa, dir.path().c_str());
    std::string bin = door_binary();
    char* argv[] = {bin.data(), nullptr};
    env.insert(env.end(), {"TINDREL_CONSOLE=none", "TINDREL_KEY_TEST_US=50", "TZ=UTC"});
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~HeadlessDoor() {
    if (pid_ > 0 && !exit_code_) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  void kill(int sig) const { ::kill(pid_, sig); }
  // The exit code; nothing while the door still runs after the timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!exit_code_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > end) break;
      std::this_thread::sleep_for(10ms);
    }
    return exit_code_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

// The bytes waiting on a socket right now, without waiting for more.
std::string waiting_bytes(int fd) {
  std::string all;
  char buf[256];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
    all.append(buf, static_cast<std::size_t>(n));
  return all;
}

std::string door32_sys(const std::string& comm_type, const std::string& handle) {
  const std::string lines[11] = {comm_type, handle,     "38400", "Harbour BBS 2.1",
                                 "7",       "anne lee", "annie", "10",
                                 "30",      "1",        "2"};
  std::string all;
  for (const auto& l : lines) all += l + "\r\n";
  return all;
}

class TelnetE2e : public ::testing::Test {
 protected:
  TelnetE2e() {
    dir_.write("tindrel.cfg", config_.bytes());
    dir_.write_recording_player();
  }
  // A message with a 255 in it, as the sysop wrote one.
  static PageConfig with_255() {
    PageConfig c;
    c.heading_message = "|14Why would you like\xffto chat";
    return c;
  }
  // The page from the reason on: the caller answers like a line-mode telnet
  // client (Enter is CR LF, and its options in between), nobody breaks in,
  // and the caller's Enter at the press-key prompt ends the page once: the
  // door waits there, and its LF, sent a moment later, is taken with it.
  void page_as_line_mode_client(CallerEnd& caller, HeadlessDoor& door) {
    ASSERT_TRUE(caller.wait_for("to chat", 10s)) << caller.received();
    caller.type("need " + IAC + WILL + "\x1f" + IAC + SB + "\x1f" + std::string("\0\x50\0\x18", 4) +
                IAC + SE + "a hand\r\n");
    ASSERT_TRUE(caller.wait_for("Press any key to go back", 20s)) << caller.received();
    EXPECT_FALSE(door.wait_exit(500ms)) << "the prompt took a key nobody pressed";
    caller.type("\r");
    std::this_thread::sleep_for(60ms);
    caller.type("\n");
    EXPECT_EQ(door.wait_exit(10s), 0);
    EXPECT_EQ(dir_.read("ext_chat.bat"), "@echo Blech > null\r\n");
    auto log = dir_.read("tindrel.log");
    ASSERT_TRUE(log.has_value());
    EXPECT_NE(log->find("User Online was - ANNE LEE\r\nChat Reason was - need a hand\r\n"),
              std::string::npos)
        << *log;
  }

  PageConfig config_ = with_255();
  DoorDir dir_;
  Loopback loopback_;
};

// Through either driver: the FOSSIL driver, or the door's own UART driver.
class TelnetDriverE2e : public TelnetE2e, public ::testing::WithParamInterface<const char*> {};

// The two ends after which the door gives a lent line back: the page run to
// its end, or a SIGTERM at the reason's prompt.
void end_the_call(bool halted, HeadlessDoor& door, CallerEnd& caller) {
  if (halted) {
    door.kill(SIGTERM);
    EXPECT_EQ(door.wait_exit(10s), 128 + SIGTERM);
    return;
  }
  caller.type("a hand\r");
  ASSERT_TRUE(caller.wait_for("Press any key to go back", 20s)) << caller.received();
  caller.type("k");
  EXPECT_EQ(door.wait_exit(10s), 0);
}

TEST_P(TelnetDriverE2e, CallersTelnetSocketHandedOverWithDoor32Sys) {
  dir_.write("tindrel.ctl", std::string("BBSTYPE DOOR32\r\n") + GetParam());
  dir_.write("door32.sys", door32_sys("2", "3"));
  CallerEnd caller(loopback_.connect_one());
  int bbs_side = loopback_.accept_one(5s);
  ASSERT_GE(bbs_side, 0);
  // The client's own negotiation reaches the door first.
  caller.type(IAC + DO + "\x03" + IAC + DO + "\x01");
  HeadlessDoor door(dir_, {}, bbs_side);
  ASSERT_TRUE(door.started());
  page_as_line_mode_client(caller, door);
  const std::string& got = caller.received();
  // SGA, ECHO and the window size agreed to, once each, and nothing asked
  // for: apart from the doubled data byte, those are the only commands the
  // caller got.
  std::string commands;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != '\xff') continue;
    if (i + 1 < got.size() && got[i + 1] == '\xff') {
      ++i;
      continue;
    }
    commands += got.substr(i, 3);
  }
  EXPECT_EQ(commands, IAC + WILL + "\x03" + IAC + WILL + "\x01" + IAC + DO + "\x1f");
  EXPECT_NE(got.find("Why would you like\xff\xffto chat"), std::string::npos);
  EXPECT_NE(got.find("need a hand\r\n"), std::string::npos);
  // Nothing of the caller's last Enter is left for the BBS.
  EXPECT_EQ(waiting_bytes(bbs_side), "");
  close(bbs_side);
}

// The BBS's socket is the BBS's again after the door, as it lent it: still
// blocking, so its next read waits for the caller as it always did, whether
// the page ran to its end or a SIGTERM ended the door at the prompt.
TEST_P(TelnetDriverE2e, TheBbssSocketIsStillBlockingAfterTheDoor) {
  for (bool halted : {false, true}) {
    SCOPED_TRACE(halted ? "halted by SIGTERM" : "page done");
    DoorDir dir;
    dir.write("tindrel.cfg", config_.bytes());
    dir.write_recording_player();
    dir.write("tindrel.ctl", std::string("BBSTYPE DOOR32\r\n") + GetParam());
    dir.write("door32.sys", door32_sys("2", "3"));
    CallerEnd caller(loopback_.connect_one());
    int bbs_side = loopback_.accept_one(5s);
    ASSERT_GE(bbs_side, 0);
    ASSERT_EQ(fcntl(bbs_side, F_GETFL) & O_NONBLOCK, 0);
    HeadlessDoor door(dir, {}, bbs_side);
    ASSERT_TRUE(caller.wait_for("to chat", 10s)) << caller.received();
    ASSERT_NO_FATAL_FAILURE(end_the_call(halted, door, caller));
    EXPECT_EQ(fcntl(bbs_side, F_GETFL) & O_NONBLOCK, 0) << "the BBS's socket was left non-blocking";
    // The BBS's menu key, read the way a BBS reads: a plain blocking read.
    caller.type("m");
    char key = 0;
    EXPECT_EQ(read(bbs_side, &key, 1), 1) << strerror(errno);
    EXPECT_EQ(key, 'm');
    close(bbs_side);
  }
}

// A tty the BBS lent (DOOR32.SYS comm type 1, a pty here) runs raw while the
// door has it and goes back with the BBS's settings and flags, on a page
// and on a SIGTERM alike.
TEST_P(TelnetDriverE2e, ALentTtyIsTheBbssAgainAfterTheDoor) {
  for (bool halted : {false, true}) {
    SCOPED_TRACE(halted ? "halted by SIGTERM" : "page done");
    DoorDir dir;
    dir.write("tindrel.cfg", config_.bytes());
    dir.write_recording_player();
    dir.write("tindrel.ctl", std::string("BBSTYPE DOOR32\r\n") + GetParam());
    dir.write("door32.sys", door32_sys("1", "3"));
    int master = open_pty_master();
    ASSERT_GE(master, 0);
    int bbs_side = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(bbs_side, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(bbs_side, &before), 0);
    const int flags_before = fcntl(bbs_side, F_GETFL);
    CallerEnd caller(master);
    HeadlessDoor door(dir, {}, bbs_side);
    ASSERT_TRUE(caller.wait_for("to chat", 10s)) << caller.received();
    termios during{};
    tcgetattr(bbs_side, &during);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    ASSERT_NO_FATAL_FAILURE(end_the_call(halted, door, caller));
    termios after{};
    tcgetattr(bbs_side, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(fcntl(bbs_side, F_GETFL), flags_before);
    close(bbs_side);
  }
}

// The caller's arrow in two packets 100 ms apart, as a client that sends
// the ESC alone does: one Up key (the door's Ctrl-E, which the reason line
// shows as its one dot), not an ESC and "[A" typed into the reason.
TEST_P(TelnetDriverE2e, AnArrowInTwoPacketsIsOneKey) {
  dir_.write("tindrel.ctl", std::string("BBSTYPE DOOR32\r\n") + GetParam());
  dir_.write("door32.sys", door32_sys("2", "3"));
  CallerEnd caller(loopback_.connect_one());
  int bbs_side = loopback_.accept_one(5s);
  ASSERT_GE(bbs_side, 0);
  HeadlessDoor door(dir_, {}, bbs_side);
  close(bbs_side);
  ASSERT_TRUE(caller.wait_for("to chat", 10s)) << caller.received();
  caller.type("ab\x1b");
  std::this_thread::sleep_for(100ms);
  caller.type("[A");
  std::this_thread::sleep_for(50ms);
  caller.type("cd\r");
  ASSERT_TRUE(caller.wait_for("Press any key to go back", 20s)) << caller.received();
  caller.type("k");
  EXPECT_EQ(door.wait_exit(10s), 0);
  auto log = dir_.read("tindrel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("Chat Reason was - ab.cd\r\n"), std::string::npos) << *log;
}

INSTANTIATE_TEST_SUITE_P(Drivers, TelnetDriverE2e, ::testing::Values("", "INTERNAL\r\n"));

// The sound player holds nothing of the caller's connection: while it
// plays its descriptors show no socket, and a player that leaves a program
// running in the background does not keep the call open once the door has
// ended (the caller's end sees the hang-up). Once the lent socket was
// inherited by the player and by everything it started.
TEST_F(TelnetE2e, ThePlayerAndWhatItLeavesBehindHoldNoSocket) {
  dir_.write("play.sh",
             "#!/bin/sh\n"
             "ls -l /proc/$$/fd > player-fds.txt 2>&1\n"
             "sleep 30 &\n"
             "echo $! > background.pid\n");
  std::filesystem::permissions(dir_.path_of("play.sh"), std::filesystem::perms::owner_all);
  dir_.write("tindrel.ctl", "BBSTYPE DOOR32\r\n");
  dir_.write("door32.sys", door32_sys("2", "3"));
  CallerEnd caller(loopback_.connect_one());
  int bbs_side = loopback_.accept_one(5s);
  ASSERT_GE(bbs_side, 0);
  HeadlessDoor door(dir_, {}, bbs_side);
  close(bbs_side);
  ASSERT_TRUE(caller.wait_for("to chat", 10s)) << caller.received();
  caller.type("play\r");
  ASSERT_TRUE(caller.wait_for("Press any key to go back", 20s)) << caller.received();
  caller.type("k");
  ASSERT_EQ(door.wait_exit(10s), 0);
  std::string pid_text = dir_.read("background.pid").value_or("");
  ASSERT_FALSE(pid_text.empty()) << "the player did not run";
  pid_t background = std::stoi(pid_text);

  std::string fds = dir_.read("player-fds.txt").value_or("");
  EXPECT_NE(fds.find(" 0 -> /dev/null"), std::string::npos) << fds;
  EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
  ASSERT_EQ(::kill(background, 0), 0) << "the background program should still run";
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/fd", static_cast<int>(background));
  for (const auto& e : std::filesystem::directory_iterator(path)) {
    std::error_code ec;
    std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    EXPECT_EQ(target.find("socket:"), std::string::npos) << e.path() << " -> " << target;
  }
  // The caller's end reads to the end of the stream: the door was the last
  // to hold the connection.
  bool hung_up = false;
  auto end = std::chrono::steady_clock::now() + 10s;
  while (!hung_up && std::chrono::steady_clock::now() < end) {
    pollfd p{caller.fd(), POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[512];
    ssize_t n = read(caller.fd(), buf, sizeof buf);
    hung_up = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
  }
  ::kill(background, SIGKILL);
  EXPECT_TRUE(hung_up) << "the call stayed open after the door ended";
}

// A handle the BBS did not lend finds nothing at its number, whatever the
// door opened for itself: it is refused with its message and the status for
// no caller line, before the page counts.
TEST_F(TelnetE2e, HandleThatWasNotLentIsRefused) {
  struct Case {
    const char* what;
    std::string door32_handle;
    std::vector<std::string> env;
    const char* control;
  } cases[] = {
      {.what = "DOOR32.SYS handle 3",
       .door32_handle = "3",
       .env = {},
       .control = "BBSTYPE DOOR32\r\n"},
      {.what = "DOOR32.SYS handle 4",
       .door32_handle = "4",
       .env = {},
       .control = "BBSTYPE DOOR32\r\n"},
      {.what = "DOOR32.SYS handle 3, internal driver",
       .door32_handle = "3",
       .env = {},
       .control = "BBSTYPE DOOR32\r\nINTERNAL\r\n"},
      {.what = "TINDREL_COM1=fd:3",
       .door32_handle = "3",
       .env = {"TINDREL_COM1=fd:3"},
       .control = "BBSTYPE DOOR32\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorDir dir;
    dir.write("tindrel.cfg", config_.bytes());
    dir.write("tindrel.ctl", c.control);
    dir.write("door32.sys", door32_sys("2", c.door32_handle));
    HeadlessDoor door(dir, c.env, -1);
    ASSERT_TRUE(door.started());
    EXPECT_EQ(door.wait_exit(10s), 69);
    EXPECT_FALSE(dir.exists("counter.dat"));
    EXPECT_FALSE(dir.exists("tindrel.log"));
  }
}

// Truncated commands, a subnegotiation that never ends: none of it is a
// key (nothing is echoed), and the key wait still sees the caller go.
TEST_F(TelnetE2e, HostileNegotiationNeverBecomesKeys) {
  dir_.write("tindrel.ctl", "BBSTYPE DOOR32\r\n");
  dir_.write("door32.sys", door32_sys("2", "3"));
  CallerEnd caller(loopback_.connect_one());
  int bbs_side = loopback_.accept_one(5s);
  ASSERT_GE(bbs_side, 0);
  HeadlessDoor door(dir_, {}, bbs_side);
  close(bbs_side);
  ASSERT_TRUE(caller.wait_for("to chat", 10s)) << caller.received();
  std::size_t before = caller.received().size();
  caller.type(IAC + DO + IAC + WILL + IAC + "\xf1" + IAC + SB + "\x18");
  for (int i = 0; i < 20; ++i) caller.type(std::string(2000, 'x') + IAC + IAC);
  caller.wait_for("never sent", 1s);
  EXPECT_EQ(caller.received().substr(before).find('x'), std::string::npos);
  caller.hang_up();
  EXPECT_EQ(door.wait_exit(10s), 0);
  EXPECT_FALSE(dir_.exists("ext_chat.bat"));
}

TEST_F(TelnetE2e, HandleThatIsNoDescriptorIsNamed) {
  dir_.write("tindrel.ctl", "BBSTYPE DOOR32\r\n");
  dir_.write("door32.sys", door32_sys("2", "99999"));
  PtyOptions o = dir_.options();
  set_env(o, "TINDREL_COM1", "");  // the handle is COM1's line
  PtySession door(o);
  ASSERT_TRUE(door.started());
  EXPECT_TRUE(
      door.wait_for_text("ERROR: DOOR32.SYS comm handle 99999 is not an open descriptor", 10s))
      << door.screen_text();
  EXPECT_EQ(door.wait_exit(10s), 69);  // the caller's line cannot be had
  EXPECT_FALSE(dir_.exists("counter.dat"));
}

TEST_F(TelnetE2e, ConnectionBackToTheBbsWithTelnetOn) {
  dir_.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  dir_.write("DOOR.SYS", remote_door_sys("COM1:"));
  HeadlessDoor door(
      dir_, {"TINDREL_COM1=tcp:127.0.0.1:" + std::to_string(loopback_.port()), "TINDREL_TELNET=on"},
      -1);
  CallerEnd relay(loopback_.accept_one(10s));
  ASSERT_GE(relay.fd(), 0);
  relay.type(IAC + DO + "\x03" + IAC + DO + "\x01");
  page_as_line_mode_client(relay, door);
  EXPECT_NE(relay.received().find("Why would you like\xff\xffto chat"), std::string::npos);
}

TEST_F(TelnetE2e, ConnectionBackToTheBbsPassesEveryByte) {
  dir_.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  dir_.write("DOOR.SYS", remote_door_sys("COM1:"));
  HeadlessDoor door(dir_, {"TINDREL_COM1=tcp:127.0.0.1:" + std::to_string(loopback_.port())}, -1);
  CallerEnd relay(loopback_.accept_one(10s));
  ASSERT_GE(relay.fd(), 0);
  ASSERT_TRUE(relay.wait_for("to chat", 10s)) << relay.received();
  // Decoded already by the BBS: a 255 is a byte like any other, both ways.
  relay.type(
      "ab\xff"
      "c\r");
  ASSERT_TRUE(relay.wait_for("Press any key to go back", 20s)) << relay.received();
  relay.type("k");
  EXPECT_EQ(door.wait_exit(10s), 0);
  const std::string& got = relay.received();
  EXPECT_NE(got.find("Why would you like\xffto chat"), std::string::npos);
  EXPECT_EQ(got.find("\xff\xff"), std::string::npos);
  EXPECT_EQ(got.find('\0'), std::string::npos);
  auto log = dir_.read("tindrel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("Chat Reason was - ab.c\r\n"), std::string::npos) << *log;
}

TEST_F(TelnetE2e, Utf8CallerSeesBoxCharactersAndTheInputBar) {
  config_.heading_message = "|14\xc9\xcd Why would you like to chat \xcd\xbb";
  dir_.write("tindrel.cfg", config_.bytes());
  dir_.write("tindrel.ctl", "BBSTYPE DOOR32\r\n");
  dir_.write("door32.sys", door32_sys("2", "3"));
  CallerEnd caller(loopback_.connect_one());
  int bbs_side = loopback_.accept_one(5s);
  ASSERT_GE(bbs_side, 0);
  HeadlessDoor door(dir_, {"TINDREL_CALLER_CHARSET=utf8"}, bbs_side);
  close(bbs_side);
  ASSERT_TRUE(caller.wait_for("to chat", 10s)) << caller.received();
  ASSERT_TRUE(caller.wait_for("\xe2\x96\x88\xe2\x96\x88", 5s)) << caller.received();
  caller.type(
      "M\xc3\xbcller caf\xc3\xa9 \xc2\xbd \xe2\x82\xac"
      "5 \xf0\x9f\x98\x80\r\n");  // Müller café ½ €5 and an emoji
  ASSERT_TRUE(caller.wait_for("Press any key to go back", 20s)) << caller.received();
  caller.type("k");
  EXPECT_EQ(door.wait_exit(10s), 0);
  const std::string& got = caller.received();
  EXPECT_NE(
      got.find("\xe2\x95\x94\xe2\x95\x90 Why would you like to chat \xe2\x95\x90\xe2\x95\x97"),
      std::string::npos);
  // The input bar's full blocks.
  std::string bar;
  for (int i = 0; i < kBarBlocks; ++i) bar += "\xe2\x96\x88";
  EXPECT_NE(got.find(bar), std::string::npos);
  // No code page 437 byte reaches the caller raw.
  for (unsigned char c : {0xC9, 0xCD, 0xBB, 0xDB}) {
    std::size_t at = got.find(static_cast<char>(c));
    bool raw =
        at != std::string::npos && (at == 0 || static_cast<unsigned char>(got[at - 1]) < 0x80);
    EXPECT_FALSE(raw) << "raw byte " << int(c) << " at " << at;
  }
  // The letters are the code page's bytes in the log; the euro and the
  // emoji, missing from the PC's set, are one dot each.
  auto log = dir_.read("tindrel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("Chat Reason was - M\x81ller caf\x82 \xab .5 .\r\n"), std::string::npos)
      << *log;
}

// The door asks a telnet caller's terminal which character set it takes
// (a full block as UTF-8, then ESC [6n), the way a terminal of each kind
// answers: in one piece or in two, or not at all.
struct ProbeCase {
  const char* name;
  std::vector<std::string> answer;  // sent a moment apart
  bool utf8;
  const char* driver = "";  // the control file's line for the door's own UART driver
  std::chrono::milliseconds gap = 40ms;  // between the pieces
};

// An answer a byte at a time, each gap after the one before.
std::vector<std::string> bytes_of(const std::string& answer) {
  std::vector<std::string> pieces;
  for (char b : answer) pieces.emplace_back(1, b);
  return pieces;
}

class CharsetProbeE2e : public TelnetE2e, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(CharsetProbeE2e, TerminalAnswersAndThePageGoesOnInItsCharacterSet) {
  const ProbeCase& c = GetParam();
  dir_.write("tindrel.ctl", std::string("BBSTYPE DOOR32\r\n") + c.driver);
  dir_.write("door32.sys", door32_sys("2", "3"));
  CallerEnd caller(loopback_.connect_one());
  int bbs_side = loopback_.accept_one(5s);
  ASSERT_GE(bbs_side, 0);
  caller.type("\r");  // the Enter of the BBS's menu choice, still on the line
  HeadlessDoor door(dir_, {}, bbs_side);
  close(bbs_side);
  // CR (and its telnet NUL), the block as UTF-8, the request, and blanks
  // over what the block drew, all in one go; the last CR's NUL goes with
  // the door's next byte.
  const std::string probe = std::string("\r\0\xe2\x96\x88\x1b[6n\r\0   \r", 15);
  ASSERT_TRUE(caller.wait_for(probe, 10s)) << caller.received();
  auto asked = std::chrono::steady_clock::now();
  for (const std::string& piece : c.answer) {
    caller.type(piece);
    std::this_thread::sleep_for(c.gap);
  }
  ASSERT_TRUE(caller.wait_for("tindrel paging door", 10s)) << caller.received();
  if (c.answer.empty()) {
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 400ms) << "cp437 without waiting";
  }
  ASSERT_TRUE(caller.wait_for("to chat", 10s)) << caller.received();
  std::string bar;
  for (int i = 0; i < 61; ++i) bar += c.utf8 ? "\xe2\x96\x88" : "\xdb";
  ASSERT_TRUE(caller.wait_for(bar, 5s)) << caller.received();
  caller.type("ok\r\n");
  ASSERT_TRUE(caller.wait_for("Press any key to go back", 20s)) << caller.received();
  caller.type("k");
  EXPECT_EQ(door.wait_exit(10s), 0);
  // The request went once, and nothing of the answer (nor the early Enter)
  // became a key: the reason is exactly what was typed for it.
  const std::string& got = caller.received();
  EXPECT_EQ(got.find("\x1b[6n", got.find("\x1b[6n") + 1), std::string::npos);
  auto log = dir_.read("tindrel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("Chat Reason was - ok\r\n"), std::string::npos) << *log;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, CharsetProbeE2e,
    ::testing::Values(ProbeCase{"Utf8", {"\x1b[1;2R"}, true},
                      ProbeCase{"Utf8InTwoPieces", {"\x1b[24", ";2R"}, true},
                      ProbeCase{"Cp437", {"\x1b[1;4R"}, false},
                      ProbeCase{"Cp437InTwoPieces", {"\x1b", "[1;4R"}, false},
                      ProbeCase{"NoAnswer", {}, false},
                      ProbeCase{"Utf8InternalDriver", {"\x1b[2", "4;2R"}, true, "INTERNAL\r\n"},
                      ProbeCase{"NoAnswerInternalDriver", {}, false, "INTERNAL\r\n"},
                      ProbeCase{"Utf8AByteEvery200ms", bytes_of("\x1b[1;2R"), true, "", 200ms},
                      ProbeCase{"Utf8AByteEvery330ms", bytes_of("\x1b[1;2R"), true, "", 330ms},
                      ProbeCase{"Cp437AByteEvery600ms", bytes_of("\x1b[1;4R"), false, "", 600ms},
                      ProbeCase{"Utf8AByteEverySecondInternalDriver", bytes_of("\x1b[1;2R"),
                                true, "INTERNAL\r\n", 1000ms}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// What the caller sent before the door's first screen is let go; what comes
// after it is kept. The character set is forced, as for a BBS in front that
// converts the door's code page 437 itself: then nothing is asked.
TEST_P(TelnetDriverE2e, KeysTypedForTheBbsAreLetGoAndLaterOnesKept) {
  dir_.write("tindrel.ctl", std::string("BBSTYPE DOOR32\r\n") + GetParam());
  dir_.write("door32.sys", door32_sys("2", "3"));
  CallerEnd caller(loopback_.connect_one());
  int bbs_side = loopback_.accept_one(5s);
  ASSERT_GE(bbs_side, 0);
  caller.type("\r");  // the Enter that chose the door at the BBS's menu
  HeadlessDoor door(dir_, {"TINDREL_TELNET=off", "TINDREL_CALLER_CHARSET=cp437"}, bbs_side);
  close(bbs_side);
  ASSERT_TRUE(caller.wait_for("tindrel paging door", 10s)) << caller.received();
  caller.type("late\r");  // typed once the title is there, before the prompt
  ASSERT_TRUE(caller.wait_for("Press any key to go back", 20s)) << caller.received();
  caller.type("k");
  EXPECT_EQ(door.wait_exit(10s), 0);
  EXPECT_EQ(caller.received().find("\x1b[6n"), std::string::npos);
  EXPECT_NE(caller.received().find("\xdb\xdb\xdb"), std::string::npos);
  auto log = dir_.read("tindrel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(log->find("Chat Reason was - \r\n"), std::string::npos) << *log;
  EXPECT_NE(log->find("Chat Reason was - late\r\n"), std::string::npos) << *log;
  // One page logged, with the caller's own reason.
  EXPECT_EQ(log->find("Chat Reason was - "), log->rfind("Chat Reason was - ")) << *log;
}

}  // namespace
