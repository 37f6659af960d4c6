// The FOSSIL driver over host lines: sockets and ptys as the caller's line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/host/line_fossil.h"
#include "platform/pc/fossil_codes.h"

namespace {

Regs call(LineFossil& f, std::uint8_t ah, std::uint8_t al = 0, std::uint16_t dx = 0) {
  Regs r;
  r.set_ah(ah);
  r.set_al(al);
  r.dx = dx;
  f.int14(r);
  return r;
}

bool data_ready(LineFossil& f) { return call(f, kFossilStatus).ax & kFossilDataReady; }
bool carrier(LineFossil& f) { return call(f, kFossilStatus).ax & kFossilCarrier; }

class LineFossilTest : public ::testing::Test {
 protected:
  ~LineFossilTest() override { unsetenv("TINDREL_COM1"); }
};

TEST_F(LineFossilTest, InheritedSocketCarriesBothWaysUntilThePeerGoes) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  setenv("TINDREL_COM1", ("fd:" + std::to_string(sv[0])).c_str(), 1);
  LineFossil f;
  EXPECT_EQ(call(f, kFossilInit).ax, kFossilSignature);
  EXPECT_TRUE(carrier(f));
  EXPECT_FALSE(data_ready(f));

  for (char c : std::string("hi\r\n")) call(f, kFossilTransmit, static_cast<std::uint8_t>(c));
  call(f, kFossilFlush);  // the transmit buffer goes out when the program waits or drains
  char buf[8] = {};
  ASSERT_EQ(read(sv[1], buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "hi\r\n");

  ASSERT_EQ(write(sv[1], "xy", 2), 2);
  EXPECT_TRUE(data_ready(f));
  EXPECT_TRUE(data_ready(f));  // testing never takes the byte
  EXPECT_EQ(call(f, kFossilReceive).al(), 'x');
  EXPECT_EQ(call(f, kFossilReceive).al(), 'y');
  EXPECT_FALSE(data_ready(f));

  // The peer hangs up behind one last byte: the carrier is gone for good,
  // and the byte the gone caller left goes with it.
  ASSERT_EQ(write(sv[1], "z", 1), 1);
  close(sv[1]);
  EXPECT_FALSE(carrier(f));
  EXPECT_FALSE(data_ready(f));
  call(f, kFossilTransmit, 'q');  // writing to a gone peer neither blocks nor stops the door
  EXPECT_FALSE(carrier(f));
  call(f, kFossilDeinit);
  // An inherited descriptor is not closed by the de-initialise.
  EXPECT_NE(fcntl(sv[0], F_GETFD), -1);
  close(sv[0]);
}

TEST_F(LineFossilTest, PtyDeviceHasCarrierWhileItsOtherSideIsOpen) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  setenv("TINDREL_COM1", ptsname(master), 1);
  LineFossil f;
  ASSERT_EQ(call(f, kFossilInit).ax, kFossilSignature);
  EXPECT_TRUE(carrier(f));
  ASSERT_EQ(write(master, "\x1b[A", 3), 3);
  usleep(20000);
  EXPECT_TRUE(data_ready(f));
  EXPECT_EQ(call(f, kFossilReceive).al(), 0x1b);
  call(f, kFossilTransmit, '!');
  call(f, kFossilFlush);
  char c = 0;
  ASSERT_EQ(read(master, &c, 1), 1);
  EXPECT_EQ(c, '!');  // raw: no output processing on the way
  close(master);
  EXPECT_EQ(call(f, kFossilReceive).al(), '[');  // bytes sent before the hang-up still count
  EXPECT_EQ(call(f, kFossilReceive).al(), 'A');
  EXPECT_FALSE(carrier(f));
  call(f, kFossilDeinit);
}

TEST_F(LineFossilTest, PortWithoutALineGetsNoSignature) {
  setenv("TINDREL_COM1", "/nonexistent/line", 1);
  LineFossil f;
  EXPECT_NE(call(f, kFossilInit).ax, kFossilSignature);
  EXPECT_FALSE(carrier(f));
  EXPECT_FALSE(data_ready(f));
  EXPECT_NE(call(f, kFossilInit, 0, 7).ax, kFossilSignature);  // COM8 is no port at all
}

TEST_F(LineFossilTest, TcpLineConnectsOut) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  listen(listener, 1);
  setenv("TINDREL_COM1", ("tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port))).c_str(), 1);
  LineFossil f;
  ASSERT_EQ(call(f, kFossilInit).ax, kFossilSignature);
  int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  call(f, kFossilTransmit, 'T');
  call(f, kFossilFlush);
  char c = 0;
  ASSERT_EQ(read(peer, &c, 1), 1);
  EXPECT_EQ(c, 'T');
  close(peer);
  call(f, kFossilReceive);  // waits out the hang-up rather than hang
  EXPECT_FALSE(carrier(f));
  call(f, kFossilDeinit);
  close(listener);
}

}  // namespace
