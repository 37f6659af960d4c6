// The caller's line writes in blocks: what the door transmits is held until
// the buffer fills or the door waits, then goes out in order, whole, even to
// a caller who stops reading for a while; a caller who hangs up mid-write is
// carrier loss, not a stuck door.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/host/host_io.h"
#include "platform/host/line_fossil.h"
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

}  // namespace
