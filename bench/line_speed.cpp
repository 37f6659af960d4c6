// Output to the caller at the speed of the line: 64 KB through the door's
// line writer (FOSSIL transmit over the host line of a pty) against `cat` of
// the same bytes to the same kind of pty, in the same run, each drained by a
// reader on the pty's other side. Prints both and their ratio; judges
// nothing.
//
//   bench_line_speed [runs]   (20)
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/line_fossil.h"
#include "platform/pc/fossil_codes.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kBytes = 65536;

struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    slave = ::ptsname(master);
  }
  ~Pty() { ::close(master); }
};

// Reads until kBytes arrived; the seconds from start to the last byte.
double drain(int master, Clock::time_point start) {
  std::size_t got = 0;
  char buf[16384];
  while (got < kBytes) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < kBytes) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The door's line writer on the pty opened by its path, or on the pty lent
// as an inherited descriptor (fd:N), which the door writes only after poll
// says it is writable, never changing the BBS's flags.
double through_door(const std::vector<unsigned char>& data, bool lent) {
  Pty pty;
  int lent_fd = lent ? ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  ::setenv("TINDREL_COM1", lent ? ("fd:" + std::to_string(lent_fd)).c_str() : pty.slave.c_str(), 1);
  LineFossil fossil;
  Regs r;
  r.set_ah(kFossilInit);
  r.dx = 0;
  fossil.int14(r);
  double secs = 0;
  auto start = Clock::now();
  std::thread reader([&] { secs = drain(pty.master, start); });
  for (unsigned char b : data) {
    Regs t;
    t.set_ah(kFossilTransmit);
    t.set_al(b);
    t.dx = 0;
    fossil.int14(t);
  }
  Regs f;
  f.set_ah(kFossilFlush);
  f.dx = 0;
  fossil.int14(f);
  reader.join();
  Regs d;
  d.set_ah(kFossilDeinit);
  d.dx = 0;
  fossil.int14(d);
  if (lent_fd >= 0) ::close(lent_fd);
  return secs;
}

double through_cat(const std::string& file) {
  Pty pty;
  int slave = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
  termios t;
  ::tcgetattr(slave, &t);
  ::cfmakeraw(&t);  // the same raw line the door runs
  ::tcsetattr(slave, TCSANOW, &t);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, slave, 1);
  char cat[] = "cat";
  std::string name = file;
  char* argv[] = {cat, name.data(), nullptr};
  double secs = 0;
  auto start = Clock::now();
  pid_t pid = -1;
  std::thread reader([&] { secs = drain(pty.master, start); });
  ::posix_spawnp(&pid, "cat", &fa, nullptr, argv, environ);
  reader.join();
  ::waitpid(pid, nullptr, 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(slave);
  return secs;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  std::vector<unsigned char> data(kBytes);
  for (std::size_t i = 0; i < kBytes; ++i) data[i] = static_cast<unsigned char>(' ' + i % 95);
  char path[] = "/tmp/tindrel-bench-line-XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0 || ::write(fd, data.data(), kBytes) != static_cast<ssize_t>(kBytes)) return 1;
  ::close(fd);

  std::vector<double> door, lent, cat;
  for (int i = 0; i < runs; ++i) {
    door.push_back(through_door(data, false));
    lent.push_back(through_door(data, true));
    cat.push_back(through_cat(path));
  }
  ::unlink(path);
  double d = median(door), l = median(lent), c = median(cat);
  auto rate = [](double s) { return s > 0 ? static_cast<double>(kBytes) / s / 1e6 : 0.0; };
  std::printf(
      "64 KB to a pty, median of %d runs: door's line writer %.2f MB/s, cat %.2f MB/s:"
      " %.2f times the speed of cat (goal >= 0.8)\n",
      runs, rate(d), rate(c), c > 0 && d > 0 ? c / d : 0.0);
  std::printf("  the same pty lent as fd:N: %.2f MB/s, %.2f times the speed of cat\n", rate(l),
              c > 0 && l > 0 ? c / l : 0.0);
  return 0;
}
