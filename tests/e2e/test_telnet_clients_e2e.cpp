// Today's telnet clients from Debian's packages against the door as a telnet
// server behind an inetd-style listener: socat accepts the caller on the
// loopback and runs the door with the connection on standard input and
// output (TINDREL_COM1=stdio TINDREL_TELNET=server). Each client runs on a
// pty whose terminal is libvterm, which answers a cursor-position request
// as a terminal does; the test types on that terminal as the caller would.
//
// What a caller must see: a cleared screen, the bar's blocks, one echo of
// what is typed (the door's: the client left line mode and its own echo),
// one Enter ending the reason, and the connection closing at the door's end.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door_dir.h"
#include "loopback.h"
#include "other_side.h"
#include "pty_session.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

struct Client {
  const char* name;
  const char* binary;
  std::vector<std::string> (*argv)(const std::string& port);
};

void PrintTo(const Client& c, std::ostream* os) { *os << c.name; }

const Client kClients[] = {
    {"InetutilsTelnet", "/usr/bin/inetutils-telnet",
     [](const std::string& port) {
       return std::vector<std::string>{"/usr/bin/inetutils-telnet", "127.0.0.1", port};
     }},
    {"BusyboxTelnet", "/usr/bin/busybox",
     [](const std::string& port) {
       return std::vector<std::string>{"/usr/bin/busybox", "telnet", "127.0.0.1", port};
     }},
    {"Plink", "/usr/bin/plink",
     [](const std::string& port) {
       return std::vector<std::string>{"/usr/bin/plink", "-batch", "-telnet", "-P", port,
                                       "127.0.0.1"};
     }},
};

// True once something listens on 127.0.0.1:port (the kernel's table, so
// that no connection of the test's own uses up the listener's one accept).
bool listening(int port, std::chrono::milliseconds timeout) {
  char want[16];
  std::snprintf(want, sizeof want, "0100007F:%04X", port);
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    while (std::getline(tcp, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      if (local == want && state == "0A") return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// socat as the inetd-style listener: one connection, the door run for it in
// the door directory with the given environment (the test's own TINDREL_
// variables left out).
pid_t start_listener(const DoorDir& dir, int port, const std::vector<std::string>& env) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, dir.path().c_str());
  std::vector<std::string> envs;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).rfind("TINDREL_", 0) != 0) envs.emplace_back(*e);
  envs.insert(envs.end(), env.begin(), env.end());
  // socat's EXEC splits its command at every blank: the door is reached
  // through a link in the door directory, whose name has none, wherever the
  // build tree lies.
  std::error_code ignored;
  std::filesystem::create_symlink(std::filesystem::absolute(door_binary()), dir.path_of("tindrel"),
                                  ignored);
  std::vector<std::string> args = {
      "socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
      "EXEC:" + dir.path_of("tindrel") + " /P" + dir.path_of("node1")};
  std::vector<char*> envp, argv;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "socat", &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// The exit status, or -1 when still running after the timeout (then killed).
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

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const std::string kBlock = "\u2588";

class TelnetClientE2e : public ::testing::TestWithParam<Client> {
 protected:
  void SetUp() override {
    if (access(GetParam().binary, X_OK) != 0)
      GTEST_SKIP() << GetParam().binary << " is not installed (make test installs it)";
    if (!on_path("socat"))
      GTEST_SKIP() << "socat is not installed (make test installs it)";
    dir_.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
    dir_.write("node1/DOOR.SYS", remote_door_sys("COM1:"));
    dir_.write("tindrel.cfg", PageConfig{}.bytes());
    dir_.write_recording_player();
    port_ = free_port();
    ASSERT_GT(port_, 0);
    // The recipe's settings only: the clear and the character set are the
    // defaults, the terminal's answer telling UTF-8 from CP437.
    listener_ = start_listener(dir_, port_,
                               {"TINDREL_COM1=stdio", "TINDREL_TELNET=server",
                                "TINDREL_CONSOLE=none", "TINDREL_KEY_TEST_US=50"});
    ASSERT_GT(listener_, 0);
    ASSERT_TRUE(listening(port_, 10s)) << "socat never listened";
    PtyOptions o;
    o.argv = GetParam().argv(std::to_string(port_));
    o.env = {{"TERM", "xterm"}, {"LANG", "C.UTF-8"}};
    client_ = std::make_unique<PtySession>(o);
    ASSERT_TRUE(client_->started());
  }
  void TearDown() override {
    client_.reset();
    if (listener_ > 0) wait_status(listener_, 1s);
  }

  // The row the text is on now; 0 when it is on none.
  int row_of(const std::string& text) const {
    for (int r = 1; r <= 25; ++r)
      if (client_->screen_row(r).find(text) != std::string::npos) return r;
    return 0;
  }

  // The reason's screen is drawn on a cleared screen (the client's banner
  // and the door's title gone) with the bar's blocks; the reason typed,
  // before its Enter, shows once: the client is in character mode without
  // an echo of its own, and the echo is the door's.
  void type_reason(const std::string& keys, const std::string& shown) {
    ASSERT_TRUE(client_->wait_for_text("Why would you like to chat", 15s))
        << client_->screen_text();
    ASSERT_TRUE(client_->wait_for_text(kBlock + kBlock + kBlock + kBlock, 5s))
        << "the bar's blocks: " << client_->screen_text();
    std::string screen = client_->screen_text();
    for (const char* gone : {"Connected to", "Escape character", "ANSI-BBS door routines"})
      EXPECT_EQ(screen.find(gone), std::string::npos) << "not cleared: " << gone << "\n" << screen;
    termios mode = client_->termios_now();
    EXPECT_EQ(mode.c_lflag & (ECHO | ICANON), 0u) << "the client still echoes and edits lines";
    client_->send_keys(keys);
    ASSERT_TRUE(client_->wait_for_text(shown, 5s)) << client_->screen_text();
    client_->pump(300ms);  // a second echo would be here by now
    screen = client_->screen_text();
    EXPECT_EQ(count_of(screen, shown), 1) << "echoed twice:\n" << screen;
  }

  // One Enter ends the reason; the press-key prompt waits for a key of its
  // own; the door's end closes the connection and the client sees it.
  void finish_page(const std::string& reason) {
    client_->send_keys("\r");
    ASSERT_TRUE(client_->wait_for_text("Paging the sysop", 15s)) << client_->screen_text();
    ASSERT_TRUE(client_->wait_for_text("Press any key to go back", 25s)) << client_->screen_text();
    client_->pump(500ms);
    EXPECT_FALSE(client_->wait_exit(0ms)) << "the Enter's second byte was taken as the key";
    client_->send_keys("k");
    EXPECT_TRUE(client_->wait_exit(10s).has_value()) << "the client never saw the door go";
    EXPECT_EQ(wait_status(listener_, 10s), 0);
    listener_ = -1;
    std::string log = dir_.read("tindrel.log").value_or("");
    EXPECT_NE(log.find("Chat Reason was - " + reason + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(dir_.played().size(), 1u);
  }

  DoorDir dir_;
  int port_ = -1;
  pid_t listener_ = -1;
  std::unique_ptr<PtySession> client_;
};

TEST_P(TelnetClientE2e, OneEchoClearedScreensOneEnter) {
  type_reason("need a hx\band", "need a hand");
  if (HasFatalFailure()) return;
  finish_page("need a hand");
}

// The Backspace of xterm-class terminals and PuTTY in character mode: DEL.
TEST_P(TelnetClientE2e, DelErasesLikeBackspace) {
  type_reason(
      "need a hx\x7f"
      "and",
      "need a hand");
  if (HasFatalFailure()) return;
  finish_page("need a hand");
}

INSTANTIATE_TEST_SUITE_P(Clients, TelnetClientE2e, ::testing::ValuesIn(kClients),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
