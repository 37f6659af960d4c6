// The page's time in the shipped notifier, its sound aside: from its start
// to the notice at a loopback HTTP receiver, and to its end, against a
// receiver that answers at once, one that takes the connection and never
// answers, and every channel that talks to a server (mail through msmtp,
// the HTTP push, MQTT) at once, each at a server that never answers.
// Several runs of each; prints the median and the worst.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "http_receiver.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 9;

// One notifier run: milliseconds to its end, and to the notice (-1: none).
std::pair<double, double> run_notifier(const std::vector<std::string>& settings,
                                       const HttpReceiver* receiver) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("TINDREL_", 0) != 0) env.emplace_back(*e);
  env.push_back("TINDREL_PAGE_CALLER=ANN CALLER");
  env.push_back("TINDREL_PAGE_NODE=2");
  env.push_back("TINDREL_PAGE_BBS=The Cellar");
  env.push_back("TINDREL_PAGE_REASON=Need help with my upload");
  env.push_back("TINDREL_PAGE_TIME=2026-12-25T10:00:00");
  env.insert(env.end(), settings.begin(), settings.end());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char sh[] = "/bin/sh";
  char script[] = TINDREL_NOTIFIER;
  char* argv[] = {sh, script, nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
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
  Clock::time_point notice;
  bool noticed = receiver != nullptr && receiver->first(notice, 0);
  return {ms(end), noticed ? ms(notice) : -1};
}

void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("  %-48s median %7.1f ms, worst %7.1f ms\n", what, ms[ms.size() / 2], ms.back());
}

}  // namespace

int main() {
  std::printf("notify-sysop, an HTTP push to the loopback, %d runs each (no sound player):\n",
              kRuns);
  {
    HttpReceiver receiver;
    if (!receiver.ok()) return 1;
    std::vector<double> ends, notices;
    for (int i = 0; i < kRuns; ++i) {
      receiver.reset();
      auto [end, notice] = run_notifier({"TINDREL_NOTIFY_URL=" + receiver.url()}, &receiver);
      ends.push_back(end);
      if (notice >= 0) notices.push_back(notice);
    }
    if (!notices.empty()) report("receiver answers: the notice arrives after", notices);
    report("receiver answers: the page held", ends);
  }
  {
    // Taken by the kernel, never accepted: the request waits for good.
    int port = 0;
    int listener = listen_loopback(port);
    if (listener < 0) return 1;
    std::vector<double> ends;
    for (int i = 0; i < kRuns; ++i)
      ends.push_back(
          run_notifier({"TINDREL_NOTIFY_URL=http://127.0.0.1:" + std::to_string(port) + "/"},
                       nullptr)
              .first);
    close(listener);
    report("receiver never answers: the page held", ends);
  }
  {
    // One listener for the three: each client waits for its server's first word.
    int port = 0;
    int listener = listen_loopback(port);
    if (listener < 0) return 1;
    char home[] = "/tmp/tindrel-bench-XXXXXX";
    if (mkdtemp(home) == nullptr) return 1;
    const std::string dir = std::string(home) + "/msmtp", config = dir + "/config";
    mkdir(dir.c_str(), 0700);
    std::ofstream(config) << "account default\nhost 127.0.0.1\nport " << port
                          << "\nfrom tindrel@localhost\n";
    chmod(config.c_str(), 0600);
    const std::string at = std::to_string(port);
    std::vector<double> ends;
    for (int i = 0; i < kRuns; ++i)
      ends.push_back(
          run_notifier(
              {"TINDREL_NOTIFY_URL=http://127.0.0.1:" + at + "/",
               "TINDREL_NOTIFY_MAIL=sysop@localhost", "TINDREL_NOTIFY_SENDMAIL=msmtp",
               "XDG_CONFIG_HOME=" + std::string(home), "TINDREL_NOTIFY_MQTT_TOPIC=tindrel/page",
               "TINDREL_NOTIFY_MQTT_HOST=127.0.0.1", "TINDREL_NOTIFY_MQTT_PORT=" + at},
              nullptr)
              .first);
    close(listener);
    unlink(config.c_str());
    rmdir(dir.c_str());
    rmdir(home);
    report("mail, push and MQTT never answer: the page held", ends);
  }
  return 0;
}
