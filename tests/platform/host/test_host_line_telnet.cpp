// Which host lines speak telnet, and a drop file's handle as a COM port's
// line. TINDREL_TELNET is left unset here: auto.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/host/host_line.h"
#include "platform/host/lent_descriptors.h"
#include "platform/host/line_kinds.h"

namespace {

std::string sent_through(HostLine& line, int peer, const std::string& text) {
  for (char c : text) line.write_byte(static_cast<std::uint8_t>(c));
  line.flush();
  char buf[64];
  ssize_t n = read(peer, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

class HostLineTelnetTest : public ::testing::Test {
 protected:
  ~HostLineTelnetTest() override {
    for (const char* v : {"TINDREL_COM2", "TINDREL_COM3", "TINDREL_COM4", "TINDREL_TELNET"})
      unsetenv(v);
  }
};

TEST_F(HostLineTelnetTest, AutoIsOnForAnInheritedSocketOnly) {
  int sv[2], pipe_fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_EQ(pipe(pipe_fds), 0);
  struct Case {
    const char* what;
    int line_fd;
    int peer;
    std::string sent;
  } cases[] = {
      {.what = "socket",
       .line_fd = sv[0],
       .peer = sv[1],
       .sent = "\xff\xff"
               "a\r" +
               std::string(1, '\0') + "b"},
      {.what = "pipe",
       .line_fd = pipe_fds[1],
       .peer = pipe_fds[0],
       .sent = "\xff"
               "a\rb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setenv("TINDREL_COM2", ("fd:" + std::to_string(c.line_fd)).c_str(), 1);
    HostLine line;
    ASSERT_TRUE(line.open(2));
    EXPECT_EQ(sent_through(line, c.peer,
                           "\xff"
                           "a\rb"),
              c.sent);
  }
  for (int fd : {sv[0], sv[1], pipe_fds[0], pipe_fds[1]}) close(fd);
}

TEST_F(HostLineTelnetTest, NegotiationIsAnsweredAndNeverRead) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  setenv("TINDREL_COM2", ("fd:" + std::to_string(sv[0])).c_str(), 1);
  HostLine line;
  ASSERT_TRUE(line.open(2));
  const std::string client =
      "\xff\xfd\x03\xff\xfd\x18"
      "ab\r\n";
  ASSERT_EQ(write(sv[1], client.data(), client.size()), static_cast<ssize_t>(client.size()));
  std::string got;
  for (int b; (b = line.read_byte()) >= 0;) got += static_cast<char>(b);
  EXPECT_EQ(got, "ab\r");
  line.flush();  // the answers wait in the transmit buffer like door output
  char buf[16];
  ASSERT_EQ(read(sv[1], buf, sizeof buf), 6);
  EXPECT_EQ(std::string(buf, 6), "\xff\xfb\x03\xff\xfc\x18");
  line.close();
  close(sv[0]);
  close(sv[1]);
}

// A door that answered the connection itself offers its echo and character
// mode once, ahead of its first bytes; the client's answers are taken as
// answers. Opened again on the same connection (after a drop to the shell),
// it offers nothing more. The port says it speaks telnet while it is open.
TEST_F(HostLineTelnetTest, ServerOffersOnceAtTheFirstOpen) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  setenv("TINDREL_COM2", ("fd:" + std::to_string(sv[0])).c_str(), 1);
  setenv("TINDREL_TELNET", "server", 1);
  HostLine line;
  EXPECT_FALSE(host_line_speaks_telnet(2));
  ASSERT_TRUE(line.open(2));
  EXPECT_TRUE(host_line_speaks_telnet(2));
  EXPECT_EQ(sent_through(line, sv[1], "hi"), "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03hi");
  const std::string answers = "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03k";
  ASSERT_EQ(write(sv[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  EXPECT_EQ(line.read_byte(), 'k');
  EXPECT_EQ(sent_through(line, sv[1], "."), ".");  // no answer went back
  line.close();
  EXPECT_FALSE(host_line_speaks_telnet(2));
  ASSERT_TRUE(line.open(2));
  EXPECT_EQ(sent_through(line, sv[1], "again"), "again");
  line.close();
  close(sv[0]);
  close(sv[1]);
}

TEST_F(HostLineTelnetTest, LentHandle) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // A line the host names wins: the handle is not even looked at.
  setenv("TINDREL_COM3", "/nonexistent/line", 1);
  EXPECT_TRUE(host_lend_line(3, 99999));
  HostLine named;
  EXPECT_FALSE(named.open(3));
  // Otherwise the handle must be an open descriptor, and becomes the line.
  for (int bad : {99999, -1, 65536}) EXPECT_FALSE(host_lend_line(4, bad)) << bad;
  ASSERT_TRUE(host_lend_line(4, sv[0]));
  HostLine lent;
  ASSERT_TRUE(lent.open(4));
  EXPECT_EQ(sent_through(lent, sv[1], "ok\xff"), "ok\xff\xff");
  lent.close();
  close(sv[0]);
  close(sv[1]);
}

// A drop file that hands the caller over on standard input and output
// (BBSDEV.DRP's stdio) makes COMn a stdio line, unless the host names it.
TEST_F(HostLineTelnetTest, LentStandardStreams) {
  setenv("TINDREL_COM3", "/nonexistent/line", 1);
  EXPECT_FALSE(host_lend_stdio_line(3));
  char name[64];
  ASSERT_TRUE(line_name(3, name, sizeof name));
  EXPECT_STREQ(name, "/nonexistent/line");
  unsetenv("TINDREL_COM4");
  EXPECT_TRUE(host_lend_stdio_line(4));
  ASSERT_TRUE(line_name(4, name, sizeof name));
  EXPECT_STREQ(name, "stdio");
  EXPECT_STREQ(line_kind_of(name).form, "stdio");
  EXPECT_TRUE(host_is_callers_line(STDIN_FILENO));
  EXPECT_FALSE(host_lend_stdio_line(5));
  lend_descriptor(4, -1);
  unsetenv("TINDREL_COM3");
}

}  // namespace
