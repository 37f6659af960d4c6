// The README's launch recipes, each started the way its block starts the
// door, each ending with the sysop paged: the sound player ran and the page
// is in the log.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "caller_end.h"
#include "door_dir.h"
#include "pty_session.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path kSourceDir = fs::path(__FILE__).parent_path().parent_path().parent_path();

bool on_path(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A standard output line of a command (the test's own tools only).
std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A program started with the given environment added to a clean copy of the
// test's (its own TINDREL_ variables left out), standard input and output on
// the given descriptors (-1: /dev/null).
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& cwd, int in_out = -1) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (in_out >= 0) {
    posix_spawn_file_actions_adddup2(&fa, in_out, 0);
    posix_spawn_file_actions_adddup2(&fa, in_out, 1);
  } else {
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<std::string> envs;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).rfind("TINDREL_", 0) != 0) envs.emplace_back(*e);
  envs.insert(envs.end(), env.begin(), env.end());
  std::vector<char*> envp, args;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> a = argv;
  for (auto& s : a) args.push_back(s.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, a[0].c_str(), &fa, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// The exit status, or -1 when the program is still running after the timeout
// (it is killed then).
int wait_status(pid_t pid, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A listening loopback socket on a port of the kernel's choice.
int listen_loopback(int& port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 1) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(s);
    return -1;
  }
  port = ntohs(a.sin_port);
  return s;
}

int connect_loopback(int port, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    close(s);
    std::this_thread::sleep_for(50ms);
  }
  return -1;
}

int accept_within(int listener, std::chrono::milliseconds timeout) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// A pty whose slave side is the caller's line, as a BBS or a modem holds it.
struct CallerPty {
  int master = -1;
  std::string slave;
  CallerPty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master);
    unlockpt(master);
    slave = ptsname(master);
  }
};

// The door's directory as the recipes set it up: a DOOR.SYS remote caller
// on the given port, the recording sound player.
void set_up_remote_door(const DoorDir& dir, const std::string& port_line) {
  dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  dir.write("node1/DOOR.SYS", remote_door_sys(port_line));
  dir.write("tindrel.cfg", PageConfig{}.bytes());
  dir.write_recording_player();
}

void expect_logged(const DoorDir& dir, const std::string& reason) {
  std::string log = dir.read("tindrel.log").value_or("");
  EXPECT_NE(log.find("Chat Reason was - " + reason + "\r\n"), std::string::npos) << log;
}

// The page reached the sysop: the player ran once and the log has the
// caller's reason.
void expect_paged(const DoorDir& dir, const std::string& reason) {
  EXPECT_EQ(dir.played().size(), 1u);
  expect_logged(dir, reason);
}

// A caller on the line: the reason, then a key at the prompt after nobody
// answered.
void page_as_caller(CallerEnd& caller, const std::string& reason) {
  ASSERT_TRUE(caller.wait_for("Why would you like to chat", 15s)) << caller.received();
  caller.type(reason + "\r");
  ASSERT_TRUE(caller.wait_for("Press any key to go back", 20s)) << caller.received();
  caller.type("k");
}

// The same on a terminal the door runs on: the caller's own, or the console
// of a local caller.
void page_on_terminal(PtySession& door, const std::string& reason) {
  ASSERT_TRUE(door.wait_for_text("Why would you like to chat", 15s)) << door.screen_text();
  door.send_keys(reason + "\r");
  ASSERT_TRUE(door.wait_for_text("Press any key to go back", 20s)) << door.screen_text();
  door.send_keys("k");
}

// A stdio door behind an inetd-style listener: socat accepts the caller on
// the loopback and runs the door, in the directory socat was started in,
// with the connection on its standard input and output.
TEST(LaunchRecipeE2e, StdioDoorBehindAnInetdStyleListener) {
  if (!on_path("socat")) GTEST_SKIP() << "socat is not installed (make test installs it)";
  DoorDir dir;
  set_up_remote_door(dir, "COM1:");
  int port = 0;
  int probe = listen_loopback(port);
  ASSERT_GE(probe, 0);
  close(probe);
  pid_t socat =
      spawn({"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
             "EXEC:" + door_binary() + " /P" + dir.path_of("node1")},
            {"TINDREL_COM1=stdio", "TINDREL_CONSOLE=none", "TINDREL_KEY_TEST_US=50"}, dir.path());
  ASSERT_GT(socat, 0);
  int s = connect_loopback(port, 10s);
  ASSERT_GE(s, 0);
  CallerEnd caller(s);
  page_as_caller(caller, "behind socat");
  EXPECT_EQ(wait_status(socat, 20s), 0);
  expect_paged(dir, "behind socat");
}

// A connect-back socket door: the BBS listens, the door connects to it as
// COM1 and the BBS passes the caller through.
TEST(LaunchRecipeE2e, ConnectBackSocketDoor) {
  DoorDir dir;
  set_up_remote_door(dir, "COM1:");
  int port = 0;
  int listener = listen_loopback(port);
  ASSERT_GE(listener, 0);
  PtyOptions o = dir.options({"/P" + dir.path_of("node1")});
  set_env(o, "TINDREL_COM1", "tcp:127.0.0.1:" + std::to_string(port));
  PtySession door(o);
  int s = accept_within(listener, 10000ms);
  close(listener);
  ASSERT_GE(s, 0) << door.screen_text();
  CallerEnd caller(s);
  page_as_caller(caller, "called back");
  EXPECT_EQ(door.wait_exit(15s), 0);
  expect_paged(dir, "called back");
}

// The connect-back BBS's stdio door and any BBS that runs a door on the
// caller's pty: the door's standard input and output are the caller's pty
// (here libvterm is the caller's terminal), its console is none, and the
// sound player's bell never rings on the caller's line.
TEST(LaunchRecipeE2e, StdioDoorOnThePtyTheBbsHolds) {
  DoorDir dir;
  set_up_remote_door(dir, "COM1:");
  fs::copy_file(kSourceDir / "examples/demo/play-sound", dir.path_of("play-sound"));
  PageConfig cfg;
  cfg.player_path = "./play-sound";
  dir.write("tindrel.cfg", cfg.bytes());
  PtyOptions o = dir.options({"/P" + dir.path_of("node1")});
  set_env(o, "TINDREL_COM1", "stdio");
  set_env(o, "TINDREL_CONSOLE", "none");
  PtySession caller(o);
  page_on_terminal(caller, "on my pty");
  EXPECT_EQ(caller.wait_exit(15s), 0);
  EXPECT_EQ(caller.transcript().find('\a'), std::string::npos) << "a bell on the caller's line";
  expect_logged(dir, "on my pty");
}

// A pty launch (the BBS holds the caller's pty and names it) and a serial
// line with a modem (a pty stands in for the tty): the sysop, on a console
// of his own, sees the page and breaks in.
TEST(LaunchRecipeE2e, PtyLaunchAndSerialLineWithTheSysopBreakingIn) {
  for (const char* port : {"1", "2"}) {
    SCOPED_TRACE(std::string("COM") + port);
    DoorDir dir;
    set_up_remote_door(dir, std::string("COM") + port + ":");
    CallerPty line;
    PtyOptions o = dir.options({"/N2", "/P" + dir.path_of("node1")}, "", "500");
    set_env(o, std::string("TINDREL_COM") + port, line.slave);
    PtySession console(o);
    CallerEnd caller(line.master);
    ASSERT_TRUE(caller.wait_for("Why would you like to chat", 15s)) << caller.received();
    caller.type("pick up\r");
    ASSERT_TRUE(console.wait_for_text("Break into Chat?", 20s)) << console.screen_text();
    console.send_keys(" ");
    EXPECT_EQ(console.wait_exit(15s), 0);
    EXPECT_EQ(dir.read("ext_chat.bat"), "door32 chat /N1\r\n");
    expect_paged(dir, "pick up");
  }
}

// Several nodes: one door directory per node, tindrel.ctl, tindrel.cfg and
// the player shared by links; two callers page at once, and each node
// counts and logs its own caller.
TEST(LaunchRecipeE2e, MultiNodeDirectoriesSharingTheConfigurationByLinks) {
  DoorDir dir;
  dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  dir.write("tindrel.cfg", PageConfig{}.bytes());
  dir.write_recording_player();
  const std::string names[2] = {"ann local", "bob local"};
  std::vector<std::unique_ptr<PtySession>> doors;
  for (int n = 1; n <= 2; ++n) {
    std::string node = "node" + std::to_string(n);
    fs::create_directories(dir.path_of(node));
    for (const char* shared : {"tindrel.ctl", "tindrel.cfg", "play.sh"})
      fs::create_symlink(std::string("../") + shared, dir.path_of(node + "/" + shared));
    std::string sys = remote_door_sys("COM0:");
    sys.replace(sys.find("anne lee"), 8, names[n - 1]);
    dir.write("bbs/" + node + "/DOOR.SYS", sys);
    PtyOptions o = dir.options({"/N" + std::to_string(n), "/P" + dir.path_of("bbs/" + node)});
    o.cwd = dir.path_of(node);
    doors.push_back(std::make_unique<PtySession>(o));
  }
  for (auto& d : doors)
    ASSERT_TRUE(d->wait_for_text("Why would you like to chat", 15s)) << d->screen_text();
  for (auto& d : doors) d->send_keys("two at once\r");
  for (auto& d : doors)
    ASSERT_TRUE(d->wait_for_text("Press any key to go back", 20s)) << d->screen_text();
  for (auto& d : doors) d->send_keys("k");
  for (auto& d : doors) EXPECT_EQ(d->wait_exit(15s), 0);
  for (int n = 1; n <= 2; ++n) {
    std::string node = "node" + std::to_string(n);
    SCOPED_TRACE(node);
    std::string first = n == 1 ? "ANN" : "BOB";
    EXPECT_EQ(parse_counter(dir.read(node + "/counter.dat")), (CounterRecord{2, first, "LOCAL"}));
    std::string log = dir.read(node + "/tindrel.log").value_or("");
    EXPECT_NE(log.find("User Online was - " + first + " LOCAL\r\n"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_symlink(dir.path_of(node + "/tindrel.cfg")));
    std::string played = dir.read(node + "/played.txt").value_or("");
    EXPECT_EQ(std::count(played.begin(), played.end(), '\n'), 1)
        << "the player ran in the node's directory";
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 6);
  }
}

// A sysop away from the console: the notifier runs in the sound player's
// place and tells the sysop, through notify-send or the command the sysop
// named, and the sample player rings the sysop's console.
TEST(LaunchRecipeE2e, NotifierInTheSoundPlayersSlot) {
  struct Case {
    const char* what;
    const char* notify_command;  // TINDREL_NOTIFY; empty: notify-send
    const char* expected;
  } cases[] = {
      {"notify-send", "", "--urgency=critical tindrel tindrel: a caller is paging you"},
      {"a command of the sysop's", "printf 'to phone: %s\\n' \"$1\" > notified.txt",
       "to phone: tindrel: a caller is paging you"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorDir dir;
    dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
    dir.write("node1/DOOR.SYS", remote_door_sys("COM0:"));
    for (const char* script : {"examples/notify-sysop", "examples/demo/play-sound"})
      fs::copy_file(kSourceDir / script, dir.path_of(fs::path(script).filename()));
    PageConfig cfg;
    cfg.player_path = "./notify-sysop";
    dir.write("tindrel.cfg", cfg.bytes());
    // A stand-in notify-send that records its arguments.
    dir.write("bin/notify-send", "#!/bin/sh\necho \"$*\" > notified.txt\n");
    fs::permissions(dir.path_of("bin/notify-send"), fs::perms::owner_all, fs::perm_options::add);
    PtyOptions o = dir.options({"/P" + dir.path_of("node1")});
    set_env(o, "PATH", dir.path_of("bin") + ":/usr/bin:/bin");
    if (*c.notify_command != '\0') set_env(o, "TINDREL_NOTIFY", c.notify_command);
    PtySession console(o);
    page_on_terminal(console, "far away");
    EXPECT_EQ(console.wait_exit(15s), 0);
    std::string notified = dir.read("notified.txt").value_or("");
    EXPECT_EQ(notified.rfind(c.expected, 0), 0u) << notified;
    // No sound file plays here: play-sound rang the console's bell instead.
    EXPECT_NE(console.transcript().find('\a'), std::string::npos);
    expect_logged(dir, "far away");
  }
}

// The sysop's console is a tmux pane: the door draws there while the BBS
// runs it with no terminal, and a key sent to the pane (as from a sysop
// attached from anywhere) breaks into the page.
TEST(LaunchRecipeE2e, ConsoleInATmuxPaneTheSysopAttachesTo) {
  if (!on_path("tmux")) GTEST_SKIP() << "tmux is not installed (make test installs it)";
  DoorDir dir;
  set_up_remote_door(dir, "COM1:");
  const std::string tmux = "tmux -f /dev/null -S " + dir.path_of("tmux.sock");
  ASSERT_EQ(std::system((tmux + " new-session -d -s sysop -x 80 -y 25 'exec sleep 600'").c_str()),
            0);
  struct KillServer {
    std::string tmux;
    ~KillServer() { std::system((tmux + " kill-server >/dev/null 2>&1").c_str()); }
  } kill_server{tmux};
  std::string pane_tty = command_output(tmux + " display-message -p -t sysop '#{pane_tty}'");
  ASSERT_EQ(pane_tty.rfind("/dev/", 0), 0u) << pane_tty;

  CallerPty line;
  pid_t door = spawn({door_binary(), "/P" + dir.path_of("node1")},
                     {"TINDREL_CONSOLE=" + pane_tty, "TINDREL_COM1=" + line.slave,
                      "TINDREL_KEY_TEST_US=500", "TERM=xterm", "TZ=UTC"},
                     dir.path());
  ASSERT_GT(door, 0);
  CallerEnd caller(line.master);
  ASSERT_TRUE(caller.wait_for("Why would you like to chat", 15s)) << caller.received();
  caller.type("are you there\r");
  auto end = std::chrono::steady_clock::now() + 20s;
  std::string pane;
  while (pane.find("Break into Chat?") == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(100ms);
    pane = command_output(tmux + " capture-pane -p -t sysop");
  }
  ASSERT_NE(pane.find("Break into Chat?"), std::string::npos) << pane;
  EXPECT_NE(pane.find("Chat Reason is - are you there"), std::string::npos) << pane;
  ASSERT_EQ(std::system((tmux + " send-keys -t sysop x").c_str()), 0);
  EXPECT_EQ(wait_status(door, 20s), 0);
  EXPECT_EQ(dir.read("ext_chat.bat"), "door32 chat /N1\r\n");
  expect_paged(dir, "are you there");
}

}  // namespace
