// The page's time in the shipped notifier, its sound aside: from its start
// to the notice at a loopback HTTP receiver, and to its end, against a
// receiver that answers at once and one that takes the connection and never
// answers. Several runs of each; prints the median and the worst.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 9;

// Answers every POST with 200 once the whole body is in, noting when the
// first request arrived.
void answer(int listener, std::atomic<bool>& stop, std::atomic<long long>& first_ns) {
  while (!stop) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int c = accept(listener, nullptr, nullptr);
    if (c < 0) continue;
    std::string request;
    char buf[4096];
    for (;;) {
      ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
      std::size_t head = request.find("\r\n\r\n");
      std::size_t length = request.find("Content-Length: ");
      if (head != std::string::npos && length != std::string::npos &&
          request.size() >= head + 4 + std::stoul(request.substr(length + 16)))
        break;
    }
    if (first_ns == 0) first_ns = Clock::now().time_since_epoch().count();
    const char ok[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ssize_t ignored = write(c, ok, sizeof ok - 1);
    (void)ignored;
    close(c);
  }
}

// One notifier run: milliseconds to its end, and to the notice (-1: none).
std::pair<double, double> run_notifier(int port, std::atomic<long long>& first_ns) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("TINDREL_", 0) != 0) env.emplace_back(*e);
  env.push_back("TINDREL_PAGE_CALLER=ANN CALLER");
  env.push_back("TINDREL_PAGE_NODE=2");
  env.push_back("TINDREL_PAGE_BBS=The Cellar");
  env.push_back("TINDREL_PAGE_REASON=Need help with my upload");
  env.push_back("TINDREL_PAGE_TIME=2026-12-25T10:00:00");
  env.push_back("TINDREL_NOTIFY_URL=http://127.0.0.1:" + std::to_string(port) + "/sysop");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char sh[] = "/bin/sh";
  char script[] = TINDREL_NOTIFIER;
  char* argv[] = {sh, script, nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  first_ns = 0;
  auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, sh, &fa, nullptr, argv, envp.data()) != 0) return {-1, -1};
  posix_spawn_file_actions_destroy(&fa);
  int status;
  waitpid(pid, &status, 0);
  auto end = Clock::now();
  auto ms = [&](Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t - start).count();
  };
  double to_notice = first_ns == 0 ? -1 : ms(Clock::time_point(Clock::duration(first_ns.load())));
  return {ms(end), to_notice};
}

void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("  %-44s median %7.1f ms, worst %7.1f ms\n", what, ms[ms.size() / 2], ms.back());
}

}  // namespace

int main() {
  std::printf("notify-sysop, an HTTP push to the loopback, %d runs each (no sound player):\n",
              kRuns);
  for (bool answers : {true, false}) {
    int port = 0;
    int listener = listen_loopback(port);
    if (listener < 0) return 1;
    std::atomic<bool> stop{false};
    std::atomic<long long> first_ns{0};
    std::thread server;
    if (answers) server = std::thread(answer, listener, std::ref(stop), std::ref(first_ns));
    std::vector<double> ends, notices;
    for (int i = 0; i < kRuns; ++i) {
      auto [end, notice] = run_notifier(port, first_ns);
      ends.push_back(end);
      if (notice >= 0) notices.push_back(notice);
    }
    stop = true;
    if (server.joinable()) server.join();
    close(listener);
    if (answers) {
      if (!notices.empty()) report("receiver answers: the notice arrives after", notices);
      report("receiver answers: the page held", ends);
    } else {
      report("receiver never answers: the page held", ends);
    }
  }
  return 0;
}
