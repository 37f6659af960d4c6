// A remote caller on a real line: a pty as the caller's modem line while
// another pty is the sysop's console, and a socket handed over on standard
// input and output as modern BBS packages do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "caller_end.h"
#include "door_dir.h"
#include "loopback.h"
#include "platform/host/line_kind_cases.h"
#include "pty_session.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

class CallerLineE2e : public ::testing::Test {
 protected:
  CallerLineE2e() {
    dir_.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
    dir_.write("DOOR.SYS", remote_door_sys("COM2:"));
    dir_.write("tindrel.cfg", PageConfig{}.bytes());
    dir_.write_recording_player();
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // Not inherited by the door: its closing must be the caller hanging up.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    grantpt(master_);
    unlockpt(master_);
  }
  PtyOptions options() {
    PtyOptions o = dir_.options();
    set_env(o, "TINDREL_COM2", ptsname(master_));
    return o;
  }
  DoorDir dir_;
  int master_ = -1;
};

// The same call through either driver: the FOSSIL driver over the line, or
// the door's own UART driver on the modelled 8250 whose line it is.
class CallerLineDriverE2e : public CallerLineE2e,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(CallerLineDriverE2e, WholePageWithTheCallerOnAPty) {
  dir_.write("tindrel.ctl", std::string("BBSTYPE DOORSYS\r\n") + GetParam());
  PtySession door(options());
  ASSERT_TRUE(door.started());
  CallerEnd caller(master_);
  // A code page 437 terminal: the block drew three characters.
  ASSERT_TRUE(caller.wait_for("\x1b[6n", 10s)) << caller.received();
  caller.type("\x1b[1;4R");
  ASSERT_TRUE(caller.wait_for("Why would you like to chat", 10s)) << caller.received();
  // The character-set question, which blanks what it drew, then the start
  // colours: the first bytes the caller gets from the door.
  EXPECT_EQ(caller.received().rfind("\r\xE2\x96\x88\x1b[6n\r   \r\x1b[0;37m\x1b[40m", 0), 0u)
      << testing::PrintToString(caller.received().substr(0, 40));
  caller.type("need a hand\r");
  ASSERT_TRUE(door.wait_for_text("Chat Reason is - need a hand", 10s)) << door.screen_text();
  ASSERT_TRUE(caller.wait_for("Press any key to go back", 15s)) << caller.received();
  caller.type("x");
  EXPECT_EQ(door.wait_exit(10s), 0);
  EXPECT_TRUE(door.wait_for_text("De-initializing fossil.", 1s));
  EXPECT_EQ(dir_.read("ext_chat.bat"), "@echo Blech > null\r\n");
  // The caller's line stays up for the BBS: the door never hung it up.
  caller.type("still here");
}

TEST_P(CallerLineDriverE2e, CallerHangsUpAtThePrompt) {
  dir_.write("tindrel.ctl", std::string("BBSTYPE DOORSYS\r\n") + GetParam());
  PtySession door(options());
  CallerEnd caller(master_);
  ASSERT_TRUE(caller.wait_for("Why would you like to chat", 10s));
  caller.hang_up();
  master_ = -1;
  EXPECT_EQ(door.wait_exit(10s), 0);
  EXPECT_TRUE(door.wait_for_text("Carrier Dropped, returning to BBS.", 1s)) << door.transcript();
  EXPECT_FALSE(dir_.exists("ext_chat.bat"));
}

// Gone during the character-set question: nothing was paged, so nothing is
// counted or logged.
TEST_P(CallerLineDriverE2e, CallerGoneDuringTheQuestionCostsNoPage) {
  dir_.write("tindrel.ctl", std::string("BBSTYPE DOORSYS\r\n") + GetParam());
  PtyOptions o = options();
  set_env(o, "TINDREL_CALLER_CHARSET", "auto");
  PtySession door(o);
  CallerEnd caller(master_);
  ASSERT_TRUE(caller.wait_for("\x1b[6n", 10s)) << caller.received();
  caller.hang_up();
  master_ = -1;
  EXPECT_EQ(door.wait_exit(10s), 0);
  EXPECT_TRUE(door.wait_for_text("Carrier Dropped, returning to BBS.", 1s)) << door.transcript();
  EXPECT_FALSE(dir_.exists("counter.dat"));
  EXPECT_FALSE(dir_.exists("tindrel.log"));
  EXPECT_FALSE(dir_.exists("ext_chat.bat"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, CallerLineDriverE2e, ::testing::Values("", "INTERNAL\r\n"));

// A line that cannot be opened stops the door with the reason, before the
// page counts: the BBS's sysop reads what to mend. Every kind of line that
// can fail to open is tried.
TEST_F(CallerLineE2e, ALineThatCannotBeOpenedSaysWhy) {
  for (const E2eLineKind& kind : kE2eLineKinds) {
    if (kind.unopenable == nullptr) continue;
    std::string line = kind.unopenable;
    if (std::size_t at = line.find("{port}"); at != std::string::npos)
      line.replace(at, 6, std::to_string(free_port()));
    SCOPED_TRACE(line);
    PtyOptions o = options();
    set_env(o, "TINDREL_COM2", line);
    PtySession door(o);
    ASSERT_TRUE(door.started());
    EXPECT_EQ(door.wait_exit(20s), 69) << door.screen_text();
    std::string words = std::string("COM2's line cannot be opened (TINDREL_COM2=") + line;
    EXPECT_TRUE(door.wait_for_text(words, 1s)) << door.screen_text();
    EXPECT_TRUE(door.wait_for_text(std::string("): ") + kind.reason, 1s)) << door.screen_text();
    EXPECT_FALSE(dir_.exists("counter.dat"));
  }
}

// A caller pastes 64 KB at the reason prompt and hangs up. The door takes a
// key every 20 ms, so the paste alone would hold the node for over 20
// minutes; the hang-up ends the call as soon as it is seen instead, and the
// pasted bytes never become a reason.
struct PasteCase {
  const char* name;
  bool socket;      // a socket lent as fd:N; else the pty of the fixture
  const char* ctl;  // the driver
};

class PasteThenHangUpE2e : public CallerLineE2e, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteThenHangUpE2e, TheHangUpEndsTheCallAtOnce) {
  const PasteCase& c = GetParam();
  dir_.write("tindrel.ctl", std::string("BBSTYPE DOORSYS\r\n") + c.ctl);
  PtyOptions o = options();
  int caller_fd = master_;
  int door_end = -1;
  if (c.socket) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    fcntl(sv[0], F_SETFD, FD_CLOEXEC);  // the caller's end stays with the test
    caller_fd = sv[0];
    door_end = sv[1];
    set_env(o, "TINDREL_COM2", "fd:" + std::to_string(door_end));
  }
  PtySession door(o);
  if (door_end >= 0) close(door_end);
  CallerEnd caller(caller_fd);
  if (c.socket) close(master_);
  master_ = -1;
  ASSERT_TRUE(caller.wait_for("Why would you like to chat", 10s)) << caller.received();

  // As much of the paste as the line takes now: all of it on a socket, the
  // pty's input queue's worth on a pty.
  const std::string paste(64 * 1024, 'p');
  std::size_t sent = 0;
  while (sent < paste.size()) {
    ssize_t n = write(caller.fd(), paste.data() + sent, paste.size() - sent);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ASSERT_GT(sent, 1000u);
  auto gone = std::chrono::steady_clock::now();
  caller.hang_up();
  ASSERT_TRUE(door.wait_for_text("Carrier Dropped, returning to BBS.", 5s)) << door.transcript();
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - gone).count();
  std::printf("%s: %zu bytes unread at the hang-up, the call ended %.3f s after it\n", c.name, sent,
              took);
  EXPECT_EQ(door.wait_exit(5s), 0);
  EXPECT_FALSE(dir_.exists("ext_chat.bat"));
  EXPECT_FALSE(dir_.exists("tindrel.log"));
}

INSTANTIATE_TEST_SUITE_P(Lines, PasteThenHangUpE2e,
                         ::testing::Values(PasteCase{"PtyFossil", false, ""},
                                           PasteCase{"PtyInternal", false, "INTERNAL\r\n"},
                                           PasteCase{"SocketFossil", true, ""},
                                           PasteCase{"SocketInternal", true, "INTERNAL\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A call that ends once the reason is in, however it ends, has paged: the
// log has the entry and ext_chat.bat tells the BBS nobody answered (not what
// an earlier caller got).
struct EndAfterTheReason {
  const char* name;
  const char* seen_before;  // on the sysop's console
  int signal;               // 0: the caller hangs up
  int code;
};

class EndAfterTheReasonE2e : public CallerLineE2e,
                             public ::testing::WithParamInterface<EndAfterTheReason> {};

TEST_P(EndAfterTheReasonE2e, LeavesTheLogEntryAndTheNoChatLine) {
  const EndAfterTheReason& end = GetParam();
  dir_.write("ext_chat.bat", "door32 chat /N1\r\n");
  // 200 us a key test: four seconds of dots to end the call in.
  PtyOptions o = dir_.options({}, "@2026-03-07 09:05:00", "200");
  set_env(o, "TINDREL_COM2", ptsname(master_));
  PtySession door(o);
  CallerEnd caller(master_);
  ASSERT_TRUE(caller.wait_for("Why would you like to chat", 10s)) << caller.received();
  caller.type("anyone there\r");
  ASSERT_TRUE(door.wait_for_text(end.seen_before, 15s)) << door.screen_text();
  if (end.signal != 0) {
    door.kill(end.signal);
  } else {
    caller.hang_up();
    master_ = -1;
  }
  EXPECT_EQ(door.wait_exit(15s), end.code) << door.screen_text();
  EXPECT_EQ(dir_.read("ext_chat.bat"), "@echo Blech > null\r\n");
  EXPECT_EQ(dir_.read("tindrel.log"),
            "\r\n3/7/2026 at 9:5\r\nUser Online was - ANNE LEE\r\nChat Reason was - anyone "
            "there\r\n---\r\n \r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndAfterTheReasonE2e,
    ::testing::Values(
        EndAfterTheReason{"HangUpDuringTheDots", "Break into Chat?  . ", 0, 0},
        EndAfterTheReason{"HangUpAtTheLastKey", "The sysop is not at", 0, 0},
        EndAfterTheReason{"SighupDuringTheDots", "Break into Chat?  . ", SIGHUP, 128 + SIGHUP},
        EndAfterTheReason{"SigtermAtTheLastKey", "The sysop is not at", SIGTERM, 128 + SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

// A caller who hangs up while the sound plays or during the break-in dots
// (ten seconds of them at the default key test) frees the node at once,
// whatever the line and the driver: the call ends as a lost carrier, with
// the page logged and the BBS told nobody answered.
struct HangUpInAWait {
  const char* name;
  const char* line;  // "pty", "socket" (lent as fd:N) or "pipes" (stdio, headless)
  const char* ctl;   // the driver
  bool during_sound;
};

class HangUpInAWaitE2e : public CallerLineE2e,
                         public ::testing::WithParamInterface<HangUpInAWait> {};

TEST_P(HangUpInAWaitE2e, EndsTheCallAtOnce) {
  const HangUpInAWait& c = GetParam();
  const std::string line = c.line;
  dir_.write("tindrel.ctl", std::string("BBSTYPE DOORSYS\r\n") + c.ctl);
  dir_.write("DOOR.SYS", remote_door_sys("COM1:"));
  // The player keeps no descriptor of the test's: it outlives the call.
  dir_.write("play.sh", c.during_sound ? "#!/bin/sh\nexec sleep 6 2>/dev/null\n" : "#!/bin/sh\n");
  // Headless, so that the door's end is seen the moment it comes.
  std::vector<std::string> env = {"TINDREL_CONSOLE=none", "TZ=UTC", "TINDREL_KEY_TEST_US=500"};
  int caller_in = master_, caller_out = master_;  // the caller reads, the caller writes
  int door_in = -1, door_out = -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (line == "socket") {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    caller_in = caller_out = sv[0];
    door_in = door_out = sv[1];
    posix_spawn_file_actions_adddup2(&fa, door_in, 10);
    env.emplace_back("TINDREL_COM1=fd:10");
  } else if (line == "pipes") {
    int to_door[2], from_door[2];
    ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(from_door, O_CLOEXEC), 0);
    caller_out = to_door[1];
    caller_in = from_door[0];
    door_in = to_door[0];
    door_out = from_door[1];
    posix_spawn_file_actions_adddup2(&fa, door_in, 0);
    posix_spawn_file_actions_adddup2(&fa, door_out, 1);
    env.emplace_back("TINDREL_COM1=stdio");
  } else {
    env.emplace_back(std::string("TINDREL_COM1=") + ptsname(master_));
  }
  if (line != "pty") close(master_);
  master_ = -1;
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, dir_.path().c_str());
  std::string bin = door_binary();
  char* argv[] = {bin.data(), nullptr};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  if (door_in >= 0) close(door_in);
  if (door_out >= 0 && door_out != door_in) close(door_out);

  CallerEnd caller(caller_in);
  ASSERT_TRUE(caller.wait_for("Why would you like to chat", 10s)) << caller.received();
  ASSERT_EQ(write(caller_out, "anyone there\r", 13), 13);
  ASSERT_TRUE(caller.wait_for("Paging the sysop", 10s)) << caller.received();
  std::this_thread::sleep_for(1s);  // the sound plays, or the dots have begun
  auto gone = std::chrono::steady_clock::now();
  if (caller_out != caller_in) close(caller_out);
  caller.hang_up();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - gone).count();
  std::printf("%s: the door ended %.3f s after the hang-up\n", c.name, took);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Nine seconds of dots, or five more of the sound, would still be to come.
  EXPECT_LT(took, 3.0);
  EXPECT_EQ(dir_.read("ext_chat.bat"), "@echo Blech > null\r\n");
  EXPECT_NE(dir_.read("tindrel.log").value_or("").find("Chat Reason was - anyone there"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, HangUpInAWaitE2e,
    ::testing::Values(HangUpInAWait{"DotsPtyFossil", "pty", "", false},
                      HangUpInAWait{"DotsPtyInternal", "pty", "INTERNAL\r\n", false},
                      HangUpInAWait{"DotsSocketFossil", "socket", "", false},
                      HangUpInAWait{"DotsSocketInternal", "socket", "INTERNAL\r\n", false},
                      HangUpInAWait{"DotsPipesFossil", "pipes", "", false},
                      HangUpInAWait{"SoundPtyFossil", "pty", "", true},
                      HangUpInAWait{"SoundSocketInternal", "socket", "INTERNAL\r\n", true},
                      HangUpInAWait{"SoundPipesFossil", "pipes", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The door in dir with a socket handed over on its standard input and
// output, headless; the test keeps the other end, caller_fd.
class StdioCall {
 public:
  explicit StdioCall(const DoorDir& dir, std::vector<std::string> env = {}) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 1);
    posix_spawn_file_actions_addchdir_np(&fa, dir.path().c_str());
    std::string bin = door_binary();
    char* argv[] = {bin.data(), nullptr};
    for (const char* e :
         {"TINDREL_COM1=stdio", "TINDREL_CONSOLE=none", "TINDREL_KEY_TEST_US=50", "TZ=UTC"})
      env.emplace_back(e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(sv[1]);
    caller_fd_ = sv[0];
  }
  bool started() const { return pid_ > 0; }
  int caller_fd() const { return caller_fd_; }
  // The exit status, or -1 when the door did not exit by itself.
  int wait_exit() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

 private:
  pid_t pid_ = -1;
  int caller_fd_ = -1;
};

DoorDir& remote_caller_dir(DoorDir& dir) {
  dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  dir.write("DOOR.SYS", remote_door_sys("COM1:"));
  dir.write("tindrel.cfg", PageConfig{}.bytes());
  dir.write_recording_player();
  return dir;
}

TEST(CallerOnStdio, SocketHandedOverOnStandardInputAndOutput) {
  DoorDir dir;
  StdioCall call(remote_caller_dir(dir));
  ASSERT_TRUE(call.started());
  CallerEnd caller(call.caller_fd());
  ASSERT_TRUE(caller.wait_for("Why would you like to chat", 10s)) << caller.received();
  caller.type("over a socket\r");
  ASSERT_TRUE(caller.wait_for("Press any key to go back", 15s)) << caller.received();
  caller.type("k");
  EXPECT_EQ(call.wait_exit(), 0);
  // The caller sees the reason echoed and the messages; nothing of the
  // sysop's console (the headless console draws nowhere).
  EXPECT_NE(caller.received().find("over a socket\r\n"), std::string::npos);
  EXPECT_EQ(caller.received().find("Break into Chat?"), std::string::npos);
  EXPECT_EQ(dir.read("ext_chat.bat"), "@echo Blech > null\r\n");
  auto log = dir.read("tindrel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("User Online was - ANNE LEE\r\nChat Reason was - over a socket\r\n"),
            std::string::npos);
}

// Bytes that give no key (NULs, as terminals send for Ctrl-Space) are taken
// as fast as they come, whatever follows them in the same write, and the
// reason behind them is typed exactly. The internal driver's 8250 receives
// them at the line's speed, which a door that never pauses for them keeps up
// with: its 2048-byte ring never fills. There the caller sends at that speed
// too, as a modem does: what comes faster than the line takes it overruns.
struct FloodCase {
  const char* name;
  const char* driver;           // the control file's driver line
  std::size_t bytes_per_10_ms;  // 0: as fast as the line takes them
};

class NulFloodE2e : public ::testing::TestWithParam<FloodCase> {};

TEST_P(NulFloodE2e, AFloodOfNulsThenTheReason) {
  DoorDir dir;
  remote_caller_dir(dir);
  dir.write("tindrel.ctl", std::string("BBSTYPE DOORSYS\r\n") + GetParam().driver);
  StdioCall call(dir, {"TINDREL_CALLER_CHARSET=cp437"});
  ASSERT_TRUE(call.started());
  CallerEnd caller(call.caller_fd());
  ASSERT_TRUE(caller.wait_for("Why would you like to chat", 10s)) << caller.received();
  std::string flood = std::string(100000, '\0') + "after the nuls\r";
  std::size_t pace = GetParam().bytes_per_10_ms;
  auto next = std::chrono::steady_clock::now();
  for (std::size_t sent = 0; sent < flood.size();) {
    std::size_t chunk = pace != 0 ? std::min(pace, flood.size() - sent) : flood.size() - sent;
    ssize_t n = write(call.caller_fd(), flood.data() + sent, chunk);
    if (n > 0) sent += static_cast<std::size_t>(n);
    if (n < 0 && errno != EAGAIN) FAIL() << "write: " << errno;
    next += 10ms;
    do {
      caller.wait_for("\n\n", 1ms);  // keeps the door's output flowing meanwhile
    } while (pace != 0 && std::chrono::steady_clock::now() < next);
  }
  ASSERT_TRUE(caller.wait_for("Press any key to go back", 120s)) << caller.received().size();
  caller.type(std::string("\0\0\0\0k", 5));
  EXPECT_EQ(call.wait_exit(), 0);
  auto log = dir.read("tindrel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("Chat Reason was - after the nuls\r\n---"), std::string::npos) << *log;
}

INSTANTIATE_TEST_SUITE_P(Drivers, NulFloodE2e,
                         ::testing::Values(FloodCase{"Fossil", "", 0},
                                           FloodCase{"Internal", "INTERNAL\r\n", 38}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
