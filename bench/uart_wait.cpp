// The internal UART driver's waits on a host line: a caller who reads nothing
// for a second while the door sends, so that uart_write waits on a full ring
// and the line's output queue fills, then uart_drain at the end. The
// driver's loops call the idle hook of the 8250 model; what counts is whether
// the door sleeps meanwhile: the CPU (user + system) and the voluntary
// context switches of the sending thread, against the same bytes to a caller
// who keeps up (the CPU that sending itself costs). The caller is a socket
// handed over as fd:N, or a pty. Prints; judges nothing.
//
//   bench_uart_wait [kilobytes] [pty]   (512, a socket)
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "comm/uart.h"
#include "platform/host/host_uart_lines.h"
#include "platform/pc/io_ports.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Usage {
  double cpu_s;
  long switches;
};

Usage thread_usage() {
  rusage u{};
  ::getrusage(RUSAGE_THREAD, &u);
  return {static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
              static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
          u.ru_nvcsw};
}

void run(const char* kind, int caller, std::size_t bytes, int stall_ms) {
  uart_startup();
  if (!uart_open(1, 2048, 256)) {
    std::printf("%s: COM1 did not open\n", kind);
    return;
  }
  uart_set_line(1, 38400, 8, 'N', 1);
  std::size_t got = 0;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms));  // the caller reads nothing
    char buf[65536];
    while (got < bytes) {
      pollfd p{caller, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      ssize_t n = ::read(caller, buf, sizeof buf);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  });
  Usage u0 = thread_usage();
  auto t0 = Clock::now();
  for (std::size_t i = 0; i < bytes; ++i) uart_write(1, static_cast<std::uint8_t>('!' + i % 90));
  uart_drain(1);
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  Usage u1 = thread_usage();
  reader.join();
  uart_close(1);
  std::printf(
      "%-7s %zu KB, the caller reading nothing for %4d ms: %.2f s wall, %.3f s CPU"
      " (%.1f %% of one core), %ld voluntary switches; %zu bytes arrived\n",
      kind, bytes / 1024, stall_ms, wall, u1.cpu_s - u0.cpu_s, 100.0 * (u1.cpu_s - u0.cpu_s) / wall,
      u1.switches - u0.switches, got);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t bytes = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 512) * 1024;
  attach_host_lines(io_ports());
  // A port's host line is opened once and kept for the run: one kind of
  // line a run.
  bool pty = argc > 2 && std::string(argv[2]) == "pty";
  int door_end = -1, caller = -1;
  if (pty) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master);
    ::unlockpt(master);
    door_end = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    caller = master;
  } else {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 1;
    door_end = sv[0];
    caller = sv[1];
  }
  ::setenv("TINDREL_COM1", ("fd:" + std::to_string(door_end)).c_str(), 1);
  ::setenv("TINDREL_TELNET", "off", 1);
  // The same bytes with a caller who keeps up, for the cost of sending.
  const char* kind = pty ? "pty" : "socket";
  run(kind, caller, bytes, 0);
  run(kind, caller, bytes, 1000);
  return 0;
}
