// The caller's line on the host, over the real thing: a socket pair handed
// over as an inherited descriptor, a pty opened by its path or inherited, and
// a TCP connection out to a listener on the loopback; the test holds the
// caller's end of each.
//
// The line writes in blocks: what the door transmits is held until the
// buffer fills or the door waits, then goes out in order, whole, even to a
// caller who stops reading for a while; a caller who hangs up mid-write is
// carrier loss, not a stuck door.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/host_io.h"
#include "platform/host/host_line.h"
#include "platform/host/line_fossil.h"
#include "platform/host/line_kind_cases.h"
#include "platform/pc/fossil_codes.h"

namespace {

Regs call(LineFossil& f, std::uint8_t ah, std::uint8_t al = 0) {
  Regs r;
  r.set_ah(ah);
  r.set_al(al);
  r.dx = 0;
  f.int14(r);
  return r;
}

bool carrier(LineFossil& f) { return call(f, kFossilStatus).al() & 0x80; }

std::string pattern(std::size_t n) {
  std::string s(n, ' ');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('!' + i * 7 % 90);
  return s;
}

// What the peer has been sent so far, without waiting for more.
std::string waiting_at(int fd) {
  std::string got;
  char buf[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) return got;
    got.append(buf, static_cast<std::size_t>(n));
  }
}

class HostLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);  // as the door has it: a gone peer is a failed write
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    setenv("TINDREL_COM1", ("fd:" + std::to_string(sv[0])).c_str(), 1);
    ASSERT_EQ(call(fossil, kFossilInit).ax, kFossilSignature);
  }
  void TearDown() override {
    call(fossil, kFossilDeinit);
    unsetenv("TINDREL_COM1");
    ::close(sv[0]);
    if (sv[1] >= 0) ::close(sv[1]);
  }
  void transmit(const std::string& text) {
    for (char c : text) {
      Regs r = call(fossil, kFossilTransmit, static_cast<std::uint8_t>(c));
      ASSERT_EQ(r.ax & kFossilTransmitterEmpty, kFossilTransmitterEmpty);
    }
  }
  int sv[2] = {-1, -1};
  LineFossil fossil;
};

TEST_F(HostLineTest, BytesWaitForTheDoorToWaitOrTheBufferToFill) {
  transmit("Why would you like to chat?");
  EXPECT_EQ(waiting_at(sv[1]), "");  // nothing has gone out byte by byte
  host_wait_input(-1, true, 0);
  EXPECT_EQ(waiting_at(sv[1]), "Why would you like to chat?");

  // Past the buffer's size the full blocks go out on their own, the rest at
  // the wait, all in order.
  std::string screenful = pattern(5000);
  transmit(screenful);
  std::string early = waiting_at(sv[1]);
  EXPECT_GE(early.size(), 4000u);
  EXPECT_LT(early.size(), screenful.size());
  host_wait_input(-1, true, 0);
  EXPECT_EQ(early + waiting_at(sv[1]), screenful);
  EXPECT_TRUE(carrier(fossil));
}

TEST_F(HostLineTest, ACallerWhoStopsReadingGetsEveryByteLater) {
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  std::string text = pattern(200000);
  std::string got;
  std::thread caller([&] {
    usleep(200000);  // the caller reads nothing for a while
    char buf[8192];
    while (got.size() < text.size()) {
      ssize_t n = ::read(sv[1], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
  });
  transmit(text);
  call(fossil, kFossilFlush);
  caller.join();
  EXPECT_EQ(got.size(), text.size());
  EXPECT_TRUE(got == text);
  EXPECT_TRUE(carrier(fossil));
}

TEST_F(HostLineTest, AHangUpMidWriteIsCarrierLoss) {
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::thread caller([&] {
    usleep(100000);
    ::close(sv[1]);  // gone while the door's block waits for room
  });
  transmit(pattern(100000));
  caller.join();
  sv[1] = -1;
  EXPECT_FALSE(carrier(fossil));
  transmit("after");  // neither blocks nor stops the door
  call(fossil, kFossilFlush);
  EXPECT_FALSE(carrier(fossil));
}

// --- every kind of line ---

using namespace std::chrono_literals;

// Generous: the machine running the tests may be busy.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::string every_byte_value() {
  std::string s;
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

void send_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(n, 0);
    done += static_cast<std::size_t>(n);
  }
}

// What the caller's end has received after count bytes, or when the limit ran out.
std::string receive(int fd, std::size_t count, std::chrono::milliseconds limit = 10s) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + limit;
  while (got.size() < count && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buf[65536];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// What the door's end has received after count bytes, or when the limit ran out.
std::string door_receive(HostLine& line, std::size_t count) {
  std::string got;
  eventually([&] {
    for (int b = line.read_byte(); b >= 0; b = line.read_byte())
      got.push_back(static_cast<char>(b));
    return got.size() >= count;
  });
  return got;
}

void set_com1(const std::string& name) {
  ::setenv("TINDREL_COM1", name.c_str(), 1);
  // The bytes on a socket are the caller's own, not a telnet session's.
  ::setenv("TINDREL_TELNET", "off", 1);
}

int open_pty_master(std::string& slave_path) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
  slave_path = ::ptsname(master);
  return master;
}

struct LinePair {
  std::string com;                // the value of TINDREL_COM1
  int caller = -1;                // the caller's end
  int inherited = -1;             // the door's end when the door inherits it
  int listener = -1;              // a TCP listener that the caller's end is accepted from
  int saved_stdio[2] = {-1, -1};  // the test's own standard input and output
};

// One way of making a kind of line's two ends; form is its row in kLineKinds.
struct LineMaker {
  const char* name;
  const char* form;
  void (*make)(LinePair& pair);
};

// Standard input and output become one end of a socket pair for the test,
// as a BBS that hands its caller's connection over on stdio has them.
void stdio_socket(LinePair& p) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  std::fflush(stdout);
  p.saved_stdio[0] = ::dup(0);
  p.saved_stdio[1] = ::dup(1);
  ::dup2(fds[0], 0);
  ::dup2(fds[0], 1);
  ::close(fds[0]);
  p.caller = fds[1];
  p.com = "stdio";
}

void give_stdio_back(LinePair& p) {
  if (p.saved_stdio[0] < 0) return;
  std::fflush(stdout);
  for (int fd : {0, 1}) {
    ::dup2(p.saved_stdio[fd], fd);
    ::close(p.saved_stdio[fd]);
  }
}

void socket_pair(LinePair& p) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  p.inherited = fds[0];
  p.caller = fds[1];
  p.com = "fd:" + std::to_string(p.inherited);
}

void pty_by_path(LinePair& p) {
  p.caller = open_pty_master(p.com);
  ASSERT_GE(p.caller, 0);
}

void pty_inherited(LinePair& p) {
  std::string slave;
  p.caller = open_pty_master(slave);
  ASSERT_GE(p.caller, 0);
  p.inherited = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(p.inherited, 0);
  p.com = "fd:" + std::to_string(p.inherited);
}

void tcp_loopback(LinePair& p) {
  p.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(p.listener, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(p.listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(p.listener, 1), 0);
  socklen_t len = sizeof a;
  ::getsockname(p.listener, reinterpret_cast<sockaddr*>(&a), &len);
  p.com = "tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

// Every kind of line in kLineKinds has a way here of making its two ends
// (EveryLineKindHasItsCases holds the two tables together).
const LineMaker kLineMakers[] = {
    {"StdioOnASocket", "stdio", stdio_socket},
    {"SocketPairInherited", "fd:", socket_pair},
    {"PtyInherited", "fd:", pty_inherited},
    {"TcpToTheLoopback", "tcp:", tcp_loopback},
    {"PtyByPath", "", pty_by_path},
};

// A line that cannot be opened, and the reason its open gives. %U is a
// descriptor number that nothing holds, %P a loopback port nothing listens on.
struct OpenFailure {
  const char* form;  // its row in kLineKinds
  std::string value;
  const char* reason;
};

// The kinds whose open cannot fail: standard input and output are there.
const char* const kKindsThatAlwaysOpen[] = {"stdio"};

class LineKindTest : public ::testing::TestWithParam<LineMaker> {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);  // as the door's start-up has it: a gone peer is a failed write
    GetParam().make(pair_);
    if (HasFatalFailure()) return;
    EXPECT_STREQ(line_kind_of(pair_.com.c_str()).form, GetParam().form) << pair_.com;
    set_com1(pair_.com);
    ASSERT_TRUE(line_.open(1)) << pair_.com;
    if (pair_.listener >= 0) {
      pair_.caller = ::accept4(pair_.listener, nullptr, nullptr, SOCK_CLOEXEC);
      ASSERT_GE(pair_.caller, 0);
    }
  }
  void TearDown() override {
    line_.close();
    give_stdio_back(pair_);
    for (int fd : {pair_.caller, pair_.inherited, pair_.listener})
      if (fd >= 0) ::close(fd);
    ::unsetenv("TINDREL_COM1");
    ::unsetenv("TINDREL_TELNET");
  }
  void hang_up() {
    ::close(pair_.caller);
    pair_.caller = -1;
  }

  LinePair pair_;
  HostLine line_;
};

TEST_P(LineKindTest, EveryByteValueCrossesBothWaysUntouched) {
  EXPECT_TRUE(line_.carrier());
  EXPECT_FALSE(line_.data_ready());
  EXPECT_EQ(line_.read_byte(), -1);

  const std::string all = every_byte_value();
  send_all(pair_.caller, all);
  ASSERT_TRUE(eventually([&] { return line_.data_ready(); }));
  EXPECT_TRUE(line_.data_ready());  // looking does not take the byte
  EXPECT_EQ(door_receive(line_, all.size()), all);
  EXPECT_FALSE(line_.data_ready());

  for (char c : all) line_.write_byte(static_cast<std::uint8_t>(c));
  line_.drain();
  EXPECT_EQ(receive(pair_.caller, all.size()), all);
  EXPECT_TRUE(line_.carrier());
}

TEST_P(LineKindTest, HangUpIsCarrierLossForGood) {
  send_all(pair_.caller, "bye");
  EXPECT_EQ(door_receive(line_, 3), "bye");
  hang_up();
  EXPECT_TRUE(eventually([&] { return !line_.carrier(); }));
  line_.write_byte('x');  // harmless: nobody is there
  line_.drain();
  EXPECT_FALSE(line_.carrier());
  EXPECT_FALSE(line_.data_ready());
  EXPECT_EQ(line_.read_byte(), -1);
  EXPECT_TRUE(line_.is_open());  // the port stays the door's until it closes it
}

TEST_P(LineKindTest, WriteToAGonePeerIsCarrierLoss) {
  hang_up();
  // Neither blocks nor ends the door; the line finds the caller gone.
  EXPECT_TRUE(eventually([&] {
    line_.write_byte('x');
    return !line_.carrier();
  }));
}

TEST_P(LineKindTest, WritesNeverDropAByteWhileTheCallerIsSlow) {
  std::string sent;
  for (int i = 0; i < 256 * 1024; ++i) sent.push_back(static_cast<char>((i * 7 + i / 256) & 0xFF));
  std::string got;
  std::thread caller([&] { got = receive(pair_.caller, sent.size(), 60s); });
  for (char c : sent) line_.write_byte(static_cast<std::uint8_t>(c));
  line_.drain();
  caller.join();
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent) << "the bytes arrived changed or out of order";
  EXPECT_TRUE(line_.carrier());
}

TEST_P(LineKindTest, AByteEndsTheWaitOnceAndAnUnreadByteDoesNotEndTheNext) {
  send_all(pair_.caller, "a");
  EXPECT_NE(host_wait_input(-1, true, 10'000'000'000) & kWaitLine, 0u);
  // Taken into the line, not yet read: the next wait sleeps until it times out.
  EXPECT_EQ(host_wait_input(-1, true, 50'000'000), static_cast<unsigned>(kWaitTimedOut));
  EXPECT_TRUE(line_.data_ready());
  EXPECT_EQ(line_.read_byte(), 'a');
  send_all(pair_.caller, "b");
  EXPECT_NE(host_wait_input(-1, true, 10'000'000'000) & kWaitLine, 0u);
  EXPECT_EQ(line_.read_byte(), 'b');
}

// The caller's bytes are unread when the caller goes (a paste, then the
// hang-up): the line finds the caller gone without the door reading them,
// and what was left is dropped.
TEST_P(LineKindTest, AHangUpBehindUnreadBytesIsCarrierLossAtOnceAndTheBytesGoWithIt) {
  send_all(pair_.caller, std::string(2000, 'p'));
  ASSERT_TRUE(eventually([&] { return line_.data_ready(); }));
  hang_up();
  // The door waits as it does between the keys it takes, and reads nothing.
  EXPECT_TRUE(eventually([&] {
    host_wait_input(-1, true, 20'000'000);
    return !line_.carrier();
  }));
  EXPECT_FALSE(line_.carrier_seen());
  EXPECT_FALSE(line_.data_ready());
  EXPECT_EQ(line_.read_byte(), -1);
}

auto kind_name = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Lines, LineKindTest, ::testing::ValuesIn(kLineMakers), kind_name);

class HostLineSetUpTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ::unsetenv("TINDREL_COM1");
    ::unsetenv("TINDREL_TELNET");
  }
};

std::vector<OpenFailure> open_failures() {
  int unused = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(unused);  // a descriptor number that nothing holds
  int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(probe);  // a port that was free a moment ago, with nothing listening
  std::string closed_port = std::to_string(ntohs(a.sin_port));
  return {
      {"fd:", "fd:" + std::to_string(unused), "no descriptor the door was started with"},
      {"fd:", "fd:", "no descriptor number"},
      {"fd:", "fd:3x", "no descriptor number"},
      {"fd:", "fd:-1", "no descriptor the door was started with"},
      {"fd:", "fd:99999", "no descriptor the door was started with"},
      {"tcp:", "tcp:127.0.0.1", "no port"},
      {"tcp:", "tcp:127.0.0.1:" + closed_port, "nothing listening"},
      {"tcp:", "tcp:[::1]:" + closed_port, "nothing listening"},
      {"tcp:", "tcp:" + std::string(260, 'h') + ":23", "host name too long"},
      {"", "/nonexistent/ttyS9", "No such file or directory"},
      {"", "/tmp", "Is a directory"},
      {"", "/" + std::string(400, 'x'), "path too long"},
  };
}

TEST_F(HostLineSetUpTest, LinesThatAreNotThereSayWhyAndEveryCallIsHarmless) {
  for (const OpenFailure& c : open_failures()) {
    set_com1(c.value);
    HostLine line;
    EXPECT_FALSE(line.open(1)) << c.value;
    EXPECT_FALSE(line.is_open()) << c.value;
    char why[128] = "";
    EXPECT_TRUE(host_line_failure(1, why, sizeof why)) << c.value;
    EXPECT_STREQ(why, c.reason) << c.value;
    EXPECT_FALSE(line.carrier()) << c.value;
    EXPECT_FALSE(line.data_ready()) << c.value;
    EXPECT_EQ(line.read_byte(), -1) << c.value;
    line.write_byte('x');
    line.drain();
    line.set_speed(2400);
    line.close();
  }
  HostLine line;
  EXPECT_FALSE(line.open(0));
  EXPECT_FALSE(line.open(5));

  // A line that opens again has no reason left over from the failure.
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  set_com1("fd:" + std::to_string(fds[0]));
  ASSERT_TRUE(line.open(1));
  char why[128];
  EXPECT_FALSE(host_line_failure(1, why, sizeof why));
  line.close();
  ::close(fds[0]);
  ::close(fds[1]);
}

// A new kind of line is a row of kLineKinds; this fails until it has its
// way of making its two ends in kLineMakers, a failed open in
// open_failures() (or is a kind that always opens) and its row of
// kE2eLineKinds, which the end-to-end tests run the real door over.
TEST(LineKindsTest, EveryLineKindHasItsCases) {
  std::vector<OpenFailure> failures = open_failures();
  for (std::size_t i = 0; i < kLineKindCount; ++i) {
    std::string form = kLineKinds[i].form;
    bool made = false, failed = false, end_to_end = false;
    for (const LineMaker& m : kLineMakers) made = made || form == m.form;
    for (const OpenFailure& f : failures) failed = failed || form == f.form;
    for (const char* k : kKindsThatAlwaysOpen) failed = failed || form == k;
    for (const E2eLineKind& e : kE2eLineKinds) end_to_end = end_to_end || form == e.form;
    EXPECT_TRUE(made) << "no way in kLineMakers of making a \"" << form << "\" line";
    EXPECT_TRUE(failed) << "no failed open of a \"" << form << "\" line in open_failures()";
    EXPECT_TRUE(end_to_end) << "no row of a \"" << form << "\" line in kE2eLineKinds";
  }
  // And none for a kind that is gone.
  for (const E2eLineKind& e : kE2eLineKinds) {
    bool in_table = false;
    for (std::size_t i = 0; i < kLineKindCount; ++i)
      in_table = in_table || std::string(kLineKinds[i].form) == e.form;
    EXPECT_TRUE(in_table) << "kE2eLineKinds has \"" << e.form << "\", which kLineKinds has not";
    bool always_opens = false;
    for (const char* k : kKindsThatAlwaysOpen) always_opens = always_opens || std::string(k) == e.form;
    EXPECT_EQ(e.unopenable == nullptr, always_opens) << e.name << ": its failed open";
  }
  // The device path takes whatever the other forms do not, so it is last.
  EXPECT_STREQ(kLineKinds[kLineKindCount - 1].form, "");
  EXPECT_STREQ(line_kind_of("/dev/ttyS0").form, "");
  EXPECT_STREQ(line_kind_of("stdio2").form, "");
  EXPECT_STREQ(line_kind_of("fd:7").form, "fd:");
}

// A BBS that hands its caller over on two pipes: the caller's side closing
// the pipe into the door, with bytes still in it, is the hang-up.
TEST_F(HostLineSetUpTest, StdioOnPipesHangsUpWhenTheCallersPipeCloses) {
  int in[2], out[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  std::fflush(stdout);
  int saved[2] = {::dup(0), ::dup(1)};
  ::dup2(in[0], 0);
  ::dup2(out[1], 1);
  for (int fd : {in[0], out[1]}) ::close(fd);
  set_com1("stdio");
  {
    HostLine line;
    ASSERT_TRUE(line.open(1));
    send_all(in[1], "hello");
    EXPECT_EQ(door_receive(line, 5), "hello");
    line.write_byte('!');
    line.drain();
    EXPECT_EQ(receive(out[0], 1), "!");
    send_all(in[1], std::string(2000, 'p'));
    ASSERT_TRUE(eventually([&] { return line.data_ready(); }));
    ::close(in[1]);
    EXPECT_TRUE(eventually([&] {
      host_wait_input(-1, true, 20'000'000);
      return !line.carrier();
    }));
    EXPECT_EQ(line.read_byte(), -1);
  }
  std::fflush(stdout);
  for (int fd : {0, 1}) {
    ::dup2(saved[fd], fd);
    ::close(saved[fd]);
  }
  ::close(out[0]);
}

TEST_F(HostLineSetUpTest, InheritedTtyRunsRawAndGoesBackAsItCameStillOpen) {
  std::string slave_path;
  int master = open_pty_master(slave_path);
  ASSERT_GE(master, 0);
  int slave = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  set_com1("fd:" + std::to_string(slave));

  for (int round = 1; round <= 2; ++round) {  // opened again as after a drop to the shell
    HostLine line;
    ASSERT_TRUE(line.open(1)) << round;
    termios raw{};
    ::tcgetattr(slave, &raw);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u) << round;
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u) << round;
    EXPECT_EQ(raw.c_oflag & OPOST, 0u) << round;
    EXPECT_EQ(raw.c_cflag & HUPCL, 0u) << round;  // closing must not hang up the caller

    line.set_speed(2400);
    line.set_speed(1234);  // no such speed: the line keeps the one it has
    ::tcgetattr(slave, &raw);
    EXPECT_EQ(::cfgetospeed(&raw), static_cast<speed_t>(B2400)) << round;

    send_all(master, "\r\x03\x11");
    EXPECT_EQ(door_receive(line, 3), "\r\x03\x11") << round;
    line.close();

    EXPECT_NE(::fcntl(slave, F_GETFD), -1) << round;  // the BBS's descriptor stays open
    termios after{};
    ::tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << round;
    EXPECT_EQ(after.c_iflag, before.c_iflag) << round;
    EXPECT_EQ(after.c_oflag, before.c_oflag) << round;
    EXPECT_EQ(after.c_cflag, before.c_cflag) << round;
  }
  ::close(slave);
  ::close(master);
}

TEST_F(HostLineSetUpTest, LineOpenedByItsNameIsClosedWithThePort) {
  std::string slave_path;
  int master = open_pty_master(slave_path);
  ASSERT_GE(master, 0);
  set_com1(slave_path);
  int fd = ::dup(master);  // the number the line's own descriptor will take
  ::close(fd);
  HostLine line;
  ASSERT_TRUE(line.open(1));
  EXPECT_TRUE(line.open(1));  // already open: the same line
  termios t{};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);
  line.close();
  EXPECT_FALSE(line.is_open());
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  line.close();  // twice is harmless
  ::close(master);
}

}  // namespace
