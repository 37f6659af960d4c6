// What the BBS lends the door (a socket, a pty, pipes on stdio) goes back
// as it came, through either driver: the FOSSIL driver and the door's own
// UART driver over the host's lines, both reached through the port layer as
// the door reaches them. The door never changes the descriptors' file
// status flags, which the BBS shares, and a lent tty's settings come back
// when the door lets go, and when a signal ends it. Only descriptors the
// process started with can be lent, and the kernel's console never is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "comm/port.h"
#include "comm/uart.h"
#include "platform/host/host_io.h"
#include "platform/host/host_line.h"
#include "platform/host/host_signal.h"
#include "platform/host/host_uart_lines.h"
#include "platform/host/line_fossil.h"
#include "platform/pc/fossil_codes.h"
#include "platform/pc/io_ports.h"
#include "support/test_pc.h"

namespace {

using namespace std::chrono_literals;

int open_pty_master(std::string& slave_path) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
  slave_path = ::ptsname(master);
  return master;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// What the BBS lent, as the door finds it, and the caller's ends.
struct Lent {
  std::string com;            // TINDREL_COM1
  std::vector<int> door_fds;  // the lent descriptors
  int caller_in = -1;         // the caller reads what the door sends here
  int caller_out = -1;        // and types here
  bool tty = false;
  std::vector<int> close_after;
  int saved_stdin = -1, saved_stdout = -1;

  std::vector<int> flags() const {
    std::vector<int> f;
    for (int fd : door_fds) f.push_back(::fcntl(fd, F_GETFL));
    return f;
  }
  termios settings() const {
    termios t{};
    if (tty) ::tcgetattr(door_fds[0], &t);
    return t;
  }
  // Puts standard input and output back as the test runner had them.
  void restore_stdio() {
    if (saved_stdin < 0) return;
    ::dup2(saved_stdin, 0);
    ::dup2(saved_stdout, 1);
    ::close(saved_stdin);
    ::close(saved_stdout);
    saved_stdin = saved_stdout = -1;
  }
  ~Lent() {
    restore_stdio();
    for (int fd : close_after) ::close(fd);
  }
};

void lend_socket(Lent& l) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  l.com = "fd:" + std::to_string(sv[0]);
  l.door_fds = {sv[0]};
  l.caller_in = l.caller_out = sv[1];
  l.close_after = {sv[0], sv[1]};
}

void lend_pty(Lent& l) {
  std::string slave;
  int master = open_pty_master(slave);
  ASSERT_GE(master, 0);
  int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  l.com = "fd:" + std::to_string(fd);
  l.door_fds = {fd};
  l.caller_in = l.caller_out = master;
  l.tty = true;
  l.close_after = {fd, master};
}

// A pipe each way on standard input and output, as inetd-style wrappers
// and some BBS packages start a door.
void lend_pipes_on_stdio(Lent& l) {
  int to_door[2], from_door[2];
  ASSERT_EQ(::pipe2(to_door, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(from_door, O_CLOEXEC), 0);
  ::fflush(stdout);
  l.saved_stdin = ::dup(0);
  l.saved_stdout = ::dup(1);
  ::dup2(to_door[0], 0);
  ::dup2(from_door[1], 1);
  l.com = "stdio";
  l.door_fds = {0, 1};
  l.caller_out = to_door[1];
  l.caller_in = from_door[0];
  l.close_after = {to_door[0], to_door[1], from_door[0], from_door[1]};
}

struct LentKind {
  const char* name;
  void (*make)(Lent&);
};
const LentKind kLentKinds[] = {
    {"Socket", lend_socket}, {"Pty", lend_pty}, {"PipesOnStdio", lend_pipes_on_stdio}};

struct DriverCase {
  const char* name;
  PortDriver driver;
};
const DriverCase kDrivers[] = {{"Fossil", PortDriver::Fossil}, {"Internal", PortDriver::Internal}};

std::string read_within(int fd, std::size_t count, std::chrono::milliseconds limit) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + limit;
  while (got.size() < count && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// Through the port layer as the door's key wait takes bytes.
std::string port_receive(std::size_t count, std::chrono::milliseconds limit) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + limit;
  while (got.size() < count && std::chrono::steady_clock::now() < end) {
    host_wait_input(-1, true, 10'000'000);
    has_carrier();  // the UART model looks at its line on a register access
    while (input_waiting()) {
      std::uint8_t ch;
      receive_byte(ch);
      got.push_back(static_cast<char>(ch));
    }
  }
  return got;
}

class LentLineTest : public ::testing::TestWithParam<std::tuple<DriverCase, LentKind>> {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);
    pc_.machine.fossil = &fossil_;
    install_io_ports(&ports_);
    attach_host_lines(ports_);
    uart_startup();
    port_layer_startup();
    ::setenv("TINDREL_TELNET", "off", 1);
  }
  void TearDown() override {
    install_io_ports(nullptr);
    ::unsetenv("TINDREL_COM1");
    ::unsetenv("TINDREL_TELNET");
  }

  TestPc pc_;
  LineFossil fossil_;
  IoPorts ports_;
};

TEST_P(LentLineTest, FlagsAndSettingsAreTheBbssAgainAfterTheDoorLetsGo) {
  const auto& [driver, kind] = GetParam();
  Lent lent;
  kind.make(lent);
  if (HasFatalFailure()) return;
  ::setenv("TINDREL_COM1", lent.com.c_str(), 1);
  // The BBS's descriptors block, as a BBS's usually do.
  const std::vector<int> flags_before = lent.flags();
  const termios settings_before = lent.settings();

  if (driver.driver == PortDriver::Fossil)
    use_fossil_driver();
  else
    use_internal_driver();
  open_port(1);
  set_line_speed(2400);
  bool opened = driver.driver == PortDriver::Internal || port_layer.port_open_ok;
  bool carrier = has_carrier();
  ::write(lent.caller_out, "hi", 2);
  std::string door_got = port_receive(2, 5s);
  for (char c : std::string("ok")) send_byte(static_cast<std::uint8_t>(c));
  drain_output();
  host_flush_lines();  // what the door's next wait does
  std::string caller_got = read_within(lent.caller_in, 2, 5s);
  const std::vector<int> flags_while = lent.flags();
  const termios settings_while = lent.settings();

  close_port();
  release_host_lines();  // the door's end: the UARTs' lines go back too
  const std::vector<int> flags_after = lent.flags();
  const termios settings_after = lent.settings();
  lent.restore_stdio();

  EXPECT_TRUE(opened);
  EXPECT_TRUE(carrier);
  EXPECT_EQ(door_got, "hi");
  EXPECT_EQ(caller_got, "ok");
  EXPECT_EQ(flags_while, flags_before) << "the shared flags changed while the door had the line";
  EXPECT_EQ(flags_after, flags_before);
  for (int f : flags_after) EXPECT_EQ(f & O_NONBLOCK, 0);
  if (lent.tty) {
    EXPECT_EQ(settings_while.c_lflag & (ICANON | ECHO), 0u) << "a lent tty runs raw";
    EXPECT_TRUE(same_settings(settings_after, settings_before));
  }
}

std::string lent_name(const ::testing::TestParamInfo<std::tuple<DriverCase, LentKind>>& info) {
  return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
}
INSTANTIATE_TEST_SUITE_P(DriversAndLines, LentLineTest,
                         ::testing::Combine(::testing::ValuesIn(kDrivers),
                                            ::testing::ValuesIn(kLentKinds)),
                         lent_name);

// A door ended on the signal paths (a second ending signal while it is
// stuck, a fault) never runs its exit procedures: the lent tty's settings
// come back from the signal handler itself.
TEST(LentLineSignals, LentTtyGetsItsSettingsBackWhenASignalEndsTheDoor) {
  struct Case {
    const char* what;
    std::vector<int> signals;
    int status;  // 128 + signal
  } cases[] = {
      {"a second SIGTERM", {SIGTERM, SIGTERM}, 128 + SIGTERM},
      {"a fault", {SIGSEGV}, 128 + SIGSEGV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string slave;
    int master = open_pty_master(slave);
    ASSERT_GE(master, 0);
    int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(fd, &before), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("TINDREL_COM1", ("fd:" + std::to_string(fd)).c_str(), 1);
      host_signal_startup();
      LineFossil f;
      Regs r;
      r.set_ah(kFossilInit);
      f.int14(r);
      termios raw{};
      ::tcgetattr(fd, &raw);
      if (r.ax != kFossilSignature || (raw.c_lflag & ICANON)) ::_exit(1);
      for (int sig : c.signals) ::raise(sig);
      ::_exit(2);  // not reached
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A suite before this one may have made the signal unit's wake pipe; the
    // child noted its signals in that same pipe, which later waits of this
    // process must not take for a signal of their own.
    host_drain_signal_fd();
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    EXPECT_EQ(code, c.status);
    termios after{};
    ::tcgetattr(fd, &after);
    EXPECT_TRUE(same_settings(after, before));
    ::close(fd);
    ::close(master);
  }
}

class LendingTest : public ::testing::Test {
 protected:
  void TearDown() override {
    host_forget_inherited_descriptors();
    host_set_console_list(nullptr);
    ::unsetenv("TINDREL_COM1");
    ::unsetenv("TINDREL_COM2");
  }
};

// The door's own descriptors (its signal pipe, a drop file it is reading)
// sit at numbers a drop file may name: only what was open at the start is
// the BBS's to lend.
TEST_F(LendingTest, OnlyDescriptorsTheProcessStartedWithCanBeLent) {
  // The system's list of the process's descriptors, and the poll of every
  // number that stands in for it where the list cannot be read.
  const struct {
    const char* way;
    void (*note)();
  } kWays[] = {{"listed", host_note_inherited_descriptors},
               {"polled", host_note_inherited_descriptors_by_poll}};
  for (const auto& w : kWays) {
    int inherited = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(inherited, 0);
    int high = ::fcntl(inherited, F_DUPFD_CLOEXEC, 900);  // far past the first block of numbers
    ASSERT_GE(high, 900);
    w.note();
    int own = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(own, 0);

    EXPECT_FALSE(host_lend_line(2, own)) << w.way;
    ::setenv("TINDREL_COM1", ("fd:" + std::to_string(own)).c_str(), 1);
    HostLine not_lent;
    EXPECT_FALSE(not_lent.open(1)) << w.way;

    EXPECT_TRUE(host_lend_line(2, high)) << w.way;
    EXPECT_TRUE(host_lend_line(2, inherited)) << w.way;
    HostLine lent;
    EXPECT_TRUE(lent.open(2)) << w.way;
    lent.close();

    host_forget_inherited_descriptors();
    EXPECT_TRUE(host_lend_line(2, own)) << w.way;  // before the start is noted, anything open
    for (int fd : {own, high, inherited}) ::close(fd);
  }
}

TEST_F(LendingTest, KernelsConsoleIsNeverACallersLine) {
  std::string slave;
  int master = open_pty_master(slave);
  ASSERT_GE(master, 0);
  int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(fd, &before), 0);
  const std::string name = slave.substr(5);  // "pts/N", as the console list names ttys
  char list_path[] = "/tmp/tindrel-console-XXXXXX";
  int list = ::mkstemp(list_path);
  ASSERT_GE(list, 0);
  ::close(list);
  host_set_console_list(list_path);

  struct Case {
    const char* what;
    std::string list;
    std::string com;
    bool refused;
  } cases[] = {
      {.what = "the pty by its path", .list = "tty0 " + name + "\n", .com = slave, .refused = true},
      {.what = "the pty lent",
       .list = name + " tty0\n",
       .com = "fd:" + std::to_string(fd),
       .refused = true},
      {.what = "another console", .list = "tty0 ttyS0\n", .com = slave, .refused = false},
      {.what = "the console device itself",
       .list = "tty0\n",
       .com = "/dev/console",
       .refused = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.com == "/dev/console" && ::access("/dev/console", R_OK | W_OK) != 0) continue;
    std::ofstream(list_path, std::ios::trunc) << c.list;
    ::setenv("TINDREL_COM1", c.com.c_str(), 1);
    LineFossil f;
    Regs r;
    r.set_ah(kFossilInit);
    f.int14(r);
    EXPECT_EQ(r.ax == kFossilSignature, !c.refused);
    char why[300];
    EXPECT_EQ(host_line_refusal(1, why, sizeof why), c.refused);
    if (c.refused && c.com != "/dev/console") {
      EXPECT_EQ(std::string(why), "COM1's line " + slave + " is the kernel's console");
      termios during{};
      ::tcgetattr(fd, &during);
      EXPECT_TRUE(same_settings(during, before)) << "a refused tty is left untouched";
    }
    r = Regs{};
    r.set_ah(kFossilDeinit);
    f.int14(r);
  }
  ::unlink(list_path);
  ::close(fd);
  ::close(master);
}

}  // namespace
