// The console writer on a real pty, through terminals that take bytes
// their own way: whatever each write does, the terminal ends up showing the
// screen, and a picture that was not sent is never taken as drawn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/host/host_terminal.h"
#include "platform/pc/text_screen.h"
#include "support/vterm_screen.h"

namespace {

int calls = 0;

ssize_t seven_bytes_a_write(int fd, const void* p, std::size_t n) {
  return ::write(fd, p, n < 7 ? n : 7);
}
ssize_t refuses_every_other_write(int fd, const void* p, std::size_t n) {
  if (++calls % 2 == 1) {
    errno = EAGAIN;
    return -1;
  }
  return ::write(fd, p, n);
}
ssize_t takes_nothing_at_first(int fd, const void* p, std::size_t n) {
  if (++calls <= 2) return 0;
  return ::write(fd, p, n);
}
ssize_t interrupted_now_and_then(int fd, const void* p, std::size_t n) {
  if (++calls % 3 == 1) {
    errno = EINTR;
    return -1;
  }
  return ::write(fd, p, n < 100 ? n : 100);
}
struct Pty {
  int master = -1, slave = -1;
  Pty() {
    winsize ws{25, 80, 0, 0};
    openpty(&master, &slave, nullptr, nullptr, &ws);
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  // Everything the door wrote so far.
  std::string take() {
    std::string got;
    char buf[4096];
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, 50) > 0) {
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
};

TEST(HostTerminal, EveryPictureArrivesWhateverTheWritesDo) {
  struct Case {
    const char* terminal;
    ConsoleWriter writer;
  } const kCases[] = {
      {"seven bytes a write", seven_bytes_a_write},
      {"refuses every other write", refuses_every_other_write},
      {"takes nothing at first", takes_nothing_at_first},
      {"interrupted now and then", interrupted_now_and_then},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.terminal);
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    setenv("TINDREL_CONSOLE", ttyname(pty.slave), 1);
    calls = 0;
    host_terminal_set_writer(k.writer);
    TextScreen screen;
    host_terminal_startup(screen);
    TerminalScreen terminal(25, 80);
    auto feed = [&] { terminal.feed(pty.take()); };

    screen.write("System information");
    host_terminal_present();
    feed();
    // The paging screen after it: the picture the sysop must see.
    screen.clear_window();
    screen.set_attr(0x1F);
    screen.goto_xy(1, 3);
    screen.write("Why would you like to chat with the sysop?");
    host_terminal_present();
    feed();
    EXPECT_EQ(terminal.row_text(1), "");
    EXPECT_EQ(terminal.row_text(3), "Why would you like to chat with the sysop?");

    host_terminal_shutdown();
    feed();
  }
  // Headless again, so that nothing later draws a screen this test has let go.
  static TextScreen headless;
  setenv("TINDREL_CONSOLE", "none", 1);
  host_terminal_startup(headless);
  host_terminal_set_writer(nullptr);
  unsetenv("TINDREL_CONSOLE");
}

}  // namespace
