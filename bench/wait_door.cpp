// What waiting costs in the real door, run on a pty as the sysop's console
// with the sysop's fast logon:
// - idle: the CPU time (user + system, from /proc/PID/stat) the door uses
//   while it waits at the chat-reason prompt, and at the "?" help screen's
//   key read, as a share of one core;
// - key latency: from writing a key to the pty until its echo comes back,
//   at the chat-reason prompt (the key read's 20 ms pause is part of it);
// - start to prompt: from the start until the paging screen's heading is
//   drawn, less the 250 ms the information screen stays up, at the
//   descriptor limit the bench was given and at limits of 1,024 and
//   1,048,576 (or the highest this machine allows);
// - with a remote caller on a second pty (the console headless): the write
//   calls the door makes before the chat-reason bar reaches the caller, and
//   the latency from the caller's key to its echo on the caller's line;
// - with a caller on a telnet socket: the character-set question, from the
//   start to the question, from the question to the title with a terminal
//   that answers at once and with one that never does, and the door's CPU
//   time in between (from /proc/PID/schedstat).
// - wake-ups at every wait of a page, for the FOSSIL and the internal
//   driver, with the caller on a pty line and on a socket: the chat-reason
//   prompt, forced chat (ALT-C), the break-in dots and "press any key". A
//   wake-up is a voluntary context switch (/proc/PID/status): the door went
//   to sleep and something woke it. At the chat-reason prompt, strace -c
//   (when installed) also counts the ppoll and poll calls;
// - 50 idle doors together at the chat-reason prompt, each with a caller on
//   a pty line: the CPU they use (user + system), as a share of one core.
// - a page notified through the shipped notifier in the player's place: from
//   the caller's Enter after the reason to the notice at a loopback HTTP
//   receiver (the reason's echo, the paging screens, the player's start and
//   the notifier's push together).
// - a headless door at the chat-reason prompt for a minute: its wake-ups;
// - 100,000 NULs and a reason from a caller on a socket, through the FOSSIL
//   and the internal driver: how soon the reason is echoed, whether exactly,
//   and the door's CPU time meanwhile (the internal driver's 8250 receives
//   at the line's 38400 baud: 26 s for the NULs alone).
// - a flood at 38,400 baud through the internal driver, of NULs and of
//   letters: the door's wake-ups a second and its CPU.
// Prints the numbers; judges nothing.
//
//   bench_wait_door [idle seconds] [keys] [starts] [idle doors]   (10, 50, 10, 50)
//   bench_wait_door start [starts]      only the start to prompt, by limit
//   bench_wait_door notice [pages]      only the notified page
//   bench_wait_door calls               only the headless minute and the NULs
//   bench_wait_door nuls                only the NULs
//   bench_wait_door flood               only the floods at 38,400 baud
//
// TINDREL_BENCH_DOOR names another build of the door. The key test wait is
// the door's default unless TINDREL_KEY_TEST_US is set for the bench.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "descriptor_limits.h"
#include "http_receiver.h"
#include "support/read_available.h"

// The cases below are tables laid out by hand, one case a row.
// clang-format off

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

const char* kHeading = "Why would you like to chat with the sysop?";

// A door directory: the sysop's fast logon, settings with a silent player.
std::string make_door_dir() {
  char tmpl[] = "/tmp/tindrel-bench-wait-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  auto put = [&](const char* name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
  };
  put("tindrel.ctl", "BBSTYPE SYSOP\r\n");
  std::string cfg;
  const char* lines[] = {"./player", "1", "chime.wav", "3", "|12Enough pages.",
                         "|14Why would you like to chat with the sysop?",
                         "|10Paging the sysop...", "11", "15", "11", "14",
                         "|12Not at the keyboard.", "|07Press any key.", "N", "N", "0", "23",
                         "|12Closed.", "echo answered"};
  for (const char* l : lines) cfg += std::string(l) + "\r\n";
  put("tindrel.cfg", cfg);
  put("player", "#!/bin/sh\nexit 0\n");
  ::chmod((dir + "/player").c_str(), 0755);
  return dir;
}

class Door {
 public:
  Door(const std::string& binary, const std::string& dir, const std::vector<std::string>& args,
       const std::vector<std::string>& extra_env = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string_view kv(*e);
      bool ours = kv.rfind("TINDREL_", 0) == 0 && kv.rfind("TINDREL_KEY_TEST_US=", 0) != 0;
      if (!ours && kv.rfind("TERM=", 0) != 0) env.emplace_back(kv);
    }
    env.emplace_back("TERM=xterm");
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_s{binary};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argv_s) argv.push_back(s.data());
    argv.push_back(nullptr);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    started_ = Clock::now();
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (master_ >= 0) ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Not inherited by the doors started after this one.
    if (master_ >= 0) ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  }
  ~Door() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  bool ok() const { return pid_ > 0 && master_ >= 0; }
  Clock::time_point started() const { return started_; }
  const std::string& output() const { return out_; }

  // Reads what is there, waiting up to timeout_ms for the first byte.
  bool read_some(int timeout_ms) { return read_available(master_, timeout_ms, out_); }

  // The moment the text was first seen after offset `from`, or nothing.
  bool wait_for(std::string_view text, std::size_t from, double timeout_ms, Clock::time_point* when) {
    auto end = Clock::now() + std::chrono::duration<double, std::milli>(timeout_ms);
    for (;;) {
      if (out_.find(text, from) != std::string::npos) {
        if (when != nullptr) *when = Clock::now();
        return true;
      }
      if (Clock::now() >= end) return false;
      read_some(5);
    }
  }

  void drain_for(double ms) {
    auto end = Clock::now() + std::chrono::duration<double, std::milli>(ms);
    while (Clock::now() < end) read_some(20);
  }

  void send(std::string_view bytes) {
    ssize_t ignored = ::write(master_, bytes.data(), bytes.size());
    (void)ignored;
  }

  pid_t pid() const { return pid_; }

  // Time on a CPU so far as the scheduler counts it, in seconds: finer than
  // the clock ticks of cpu_seconds, which miss work this short.
  double run_seconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
    long long ns = -1;
    in >> ns;
    return static_cast<double>(ns) / 1e9;
  }

  // User plus system CPU time so far, in seconds.
  double cpu_seconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(all.substr(close + 2));
    std::string f;
    long long utime = 0, stime = 0;
    // After the command name: state is field 3; utime and stime are 14 and 15.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
      if (i == 14) utime = std::stoll(f);
      if (i == 15) stime = std::stoll(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

  void end() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGTERM);
    auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end) {
      read_some(10);
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        reaped_ = true;
        return;
      }
    }
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  Clock::time_point started_;
  std::string out_;
};

struct Spread {
  double min, median, max, mean;
};

Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  double sum = 0;
  for (double x : v) sum += x;
  return {v.front(), v[v.size() / 2], v.back(), sum / static_cast<double>(v.size())};
}

void idle_cpu(const std::string& binary, const std::string& dir, const char* where,
              const std::vector<std::string>& args, const char* ready, double seconds) {
  Door door(binary, dir, args);
  if (!door.ok() || !door.wait_for(ready, 0, 10000, nullptr)) {
    std::printf("idle at %s: the door did not get there\n", where);
    return;
  }
  door.drain_for(500);  // past the first refreshes
  double cpu0 = door.cpu_seconds();
  auto t0 = Clock::now();
  door.drain_for(seconds * 1000);
  double cpu1 = door.cpu_seconds();
  double wall = ms_between(t0, Clock::now()) / 1000;
  std::printf("idle at %-22s %6.2f s wall, %6.3f s CPU: %5.2f %% of one core (target < 1 %%)\n",
              where, wall, cpu1 - cpu0, 100.0 * (cpu1 - cpu0) / wall);
  door.end();
}

void key_latency(const std::string& binary, const std::string& dir, int keys) {
  Door door(binary, dir, {});
  if (!door.ok() || !door.wait_for("Your Door Name - Node 1", 0, 10000, nullptr)) {
    std::printf("key latency: the door did not reach the prompt\n");
    return;
  }
  door.drain_for(200);
  std::vector<double> ms;
  for (int i = 0; i < keys; ++i) {
    std::size_t from = door.output().size();
    auto sent = Clock::now();
    door.send("z");
    Clock::time_point seen;
    if (!door.wait_for("z", from, 2000, &seen)) {
      std::printf("key latency: key %d not echoed\n", i + 1);
      break;
    }
    ms.push_back(ms_between(sent, seen));
    // Take it back so the line never fills, and let the door settle at a
    // moment unrelated to its key test period.
    door.send("\x7f");
    door.drain_for(40 + (i * 7) % 23);
  }
  if (!ms.empty()) {
    Spread s = spread(ms);
    std::printf("key latency over %zu keys: min %.2f ms, median %.2f ms, mean %.2f ms, max %.2f ms"
                " (target <= 25 ms)\n",
                ms.size(), s.min, s.median, s.mean, s.max);
  }
  door.end();
}

void start_to_prompt(const std::string& binary, const std::string& dir, int starts,
                     const char* limit_name) {
  constexpr double kInfoScreenPauseMs = 250;
  std::vector<double> added;
  for (int i = 0; i < starts; ++i) {
    std::filesystem::remove(dir + "/counter.dat");
    Door door(binary, dir, {});
    Clock::time_point seen;
    if (!door.ok() || !door.wait_for(kHeading, 0, 10000, &seen)) {
      std::printf("start to prompt: run %d did not get there\n", i + 1);
      return;
    }
    added.push_back(ms_between(door.started(), seen) - kInfoScreenPauseMs);
    door.end();
  }
  Spread s = spread(added);
  std::printf("start to prompt over %d starts at %s descriptors, beyond the 250 ms information"
              " screen: min %.2f ms, median %.2f ms, max %.2f ms (target <= 10 ms)\n",
              starts, limit_name, s.min, s.median, s.max);
}

// The door inherits the bench's descriptor limit: the start-up runs at
// 1,024 and at 1,048,576, or at the highest limit this machine allows.
void start_to_prompt_by_limit(const std::string& binary, const std::string& dir, int starts) {
  rlimit given{};
  ::getrlimit(RLIMIT_NOFILE, &given);
  start_to_prompt(binary, dir, starts, std::to_string(given.rlim_cur).c_str());
  at_descriptor_limits(
      [&](const std::string& limit) { start_to_prompt(binary, dir, starts, limit.c_str()); });
}

// The caller's end of a pty line, or of a socket whose other end the door
// inherits (fd:N, the BBS's way of handing a telnet caller over).
struct CallerLine {
  int master = -1;
  int door_end = -1;  // the socket's end for the door, until it has started
  std::string received;
  explicit CallerLine(bool socket = false) {
    if (socket) {
      int sv[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0) {
        master = sv[0];
        door_end = sv[1];
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
      }
      return;
    }
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::grantpt(master);
    ::unlockpt(master);
  }
  ~CallerLine() {
    ::close(master);
    started();
  }
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;
  std::string env() const {
    if (door_end >= 0) return "TINDREL_COM1=fd:" + std::to_string(door_end);
    return std::string("TINDREL_COM1=") + ::ptsname(master);
  }
  // The door has its end now: ours goes, so that only the door holds it.
  void started() {
    if (door_end >= 0) ::close(door_end);
    door_end = -1;
  }
  // Takes what the door sent, without waiting.
  void take() { read_available(master, 0, received); }
  bool wait_for(std::string_view text, std::size_t from, double timeout_ms, Clock::time_point* when) {
    auto end = Clock::now() + std::chrono::duration<double, std::milli>(timeout_ms);
    for (;;) {
      if (received.find(text, from) != std::string::npos) {
        if (when != nullptr) *when = Clock::now();
        return true;
      }
      if (Clock::now() >= end) return false;
      read_available(master, 5, received);
    }
  }
  void send(std::string_view bytes) {
    ssize_t ignored = ::write(master, bytes.data(), bytes.size());
    (void)ignored;
  }
};

long long write_calls(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = 0;
  while (in >> key >> value)
    if (key == "syscw:") return value;
  return -1;
}

// tindrel.ctl and a DOOR.SYS for a caller on COM1.
void write_door_sys(const std::string& dir) {
  std::ofstream(dir + "/tindrel.ctl", std::ios::binary) << "BBSTYPE DOORSYS\r\n";
  const char* lines[] = {"COM1:", "0", "8", "1", "38400", "Y", "Y", "Y", "Y", "anne lee",
                         "Oslo", "555", "555", "pw", "10", "3", "01/01/99", "1800", "30", "GR"};
  std::string door_sys;
  for (const char* l : lines) door_sys += std::string(l) + "\r\n";
  std::ofstream(dir + "/DOOR.SYS", std::ios::binary) << door_sys;
}

void remote_caller(const std::string& binary, const std::string& dir, int keys) {
  write_door_sys(dir);
  std::filesystem::remove(dir + "/counter.dat");
  CallerLine caller;
  Door door(binary, dir, {}, {caller.env(), "TINDREL_CONSOLE=none"});
  if (!door.ok() || !caller.wait_for(kHeading, 0, 10000, nullptr)) {
    std::printf("remote caller: the chat-reason bar did not reach the caller\n");
    return;
  }
  caller.wait_for("\x01\x02", 0, 300, nullptr);  // settle: the door waits at the bar
  std::printf("remote caller: %lld write calls before the chat-reason bar, all descriptors,"
              " for %zu bytes to the caller (goal < 30 writes)\n",
              write_calls(door.pid()), caller.received.size());
  std::vector<double> ms;
  for (int i = 0; i < keys; ++i) {
    std::size_t from = caller.received.size();
    auto sent = Clock::now();
    caller.send("z");
    Clock::time_point seen;
    if (!caller.wait_for("z", from, 2000, &seen)) {
      std::printf("remote caller: key %d not echoed\n", i + 1);
      break;
    }
    ms.push_back(ms_between(sent, seen));
    caller.send("\x08");
    caller.wait_for("\x01\x02", 0, 40 + (i * 7) % 23, nullptr);
  }
  if (!ms.empty()) {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    Spread s = spread(ms);
    std::printf("caller key latency over %zu keys: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                ms.size(), s.median, sorted[sorted.size() * 99 / 100], s.max);
  }
  door.end();
}

// Nanoseconds the process has run on a CPU.
// Pages with ./notify-sysop in the player's place, pushing to a loopback
// HTTP receiver; the sysop breaks in at the dots to end each page at once.
void notified_page(const std::string& binary, const std::string& dir, int pages) {
  write_door_sys(dir);
  std::filesystem::copy_file(TINDREL_NOTIFIER, dir + "/notify-sysop",
                             std::filesystem::copy_options::overwrite_existing);
  std::string cfg;
  {
    std::ifstream in(dir + "/tindrel.cfg", std::ios::binary);
    cfg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string first_line = cfg.substr(0, cfg.find('\r'));
  std::ofstream(dir + "/tindrel.cfg", std::ios::binary)
      << "./notify-sysop" << cfg.substr(first_line.size());
  HttpReceiver receiver;
  std::vector<double> ms;
  for (int i = 0; i < pages && receiver.ok(); ++i) {
    std::filesystem::remove(dir + "/counter.dat");
    CallerLine caller;
    Door door(binary, dir, {}, {caller.env(), "TINDREL_NOTIFY_URL=" + receiver.url()});
    if (!door.ok() || !caller.wait_for(kHeading, 0, 10000, nullptr)) break;
    receiver.reset();
    Clock::time_point enter = Clock::now(), notice;
    caller.send("are you there\r");
    if (receiver.first(notice, 10000)) ms.push_back(ms_between(enter, notice));
    if (door.wait_for("Break into Chat?", 0, 10000, nullptr)) door.send(" ");
    door.end();
  }
  std::ofstream(dir + "/tindrel.cfg", std::ios::binary) << cfg;
  if (ms.empty()) {
    std::printf("notified page: no notice reached the receiver\n");
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("notified page, the caller's Enter to the notice at the receiver, %zu pages: "
              "median %.1f ms, worst %.1f ms\n", ms.size(), ms[ms.size() / 2], ms.back());
}

long long cpu_ns(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  in >> ns;
  return ns;
}

void charset_question(const std::string& binary, const std::string& dir, int starts) {
  std::vector<double> to_question, answered, unanswered, answered_cpu, unanswered_cpu;
  for (int i = 0; i < starts; ++i) {
    for (bool answer : {true, false}) {
      std::filesystem::remove(dir + "/counter.dat");
      CallerLine caller(true);
      Door door(binary, dir, {}, {caller.env(), "TINDREL_CONSOLE=none"});
      caller.started();
      Clock::time_point asked, titled;
      if (!door.ok() || !caller.wait_for("\x1b[6n", 0, 10000, &asked)) {
        std::printf("character-set question: the door did not ask\n");
        return;
      }
      long long cpu0 = cpu_ns(door.pid());
      if (answer) caller.send("\x1b[1;2R");
      if (!caller.wait_for("ANSI-BBS door routines", 0, 5000, &titled)) {
        std::printf("character-set question: no title after it\n");
        return;
      }
      double cpu_us = static_cast<double>(cpu_ns(door.pid()) - cpu0) / 1000;
      if (answer) to_question.push_back(ms_between(door.started(), asked));
      (answer ? answered : unanswered).push_back(ms_between(asked, titled));
      (answer ? answered_cpu : unanswered_cpu).push_back(cpu_us);
      door.end();
    }
  }
  if (to_question.empty()) return;
  Spread q = spread(to_question), a = spread(answered), u = spread(unanswered);
  Spread ac = spread(answered_cpu), uc = spread(unanswered_cpu);
  std::printf("character-set question over %d starts on a telnet socket: start to question"
              " median %.1f ms (the 250 ms information screen included)\n",
              starts, q.median);
  std::printf("  answered at once: question to title median %.2f ms, max %.2f ms;"
              " door CPU median %.0f us\n", a.median, a.max, ac.median);
  std::printf("  never answered:   question to title median %.1f ms, max %.1f ms;"
              " door CPU median %.0f us, max %.0f us\n", u.median, u.max, uc.median, uc.max);
}

// Voluntary context switches so far: how often the door went to sleep.
long long wake_ups(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoll(line.substr(24));
  return -1;
}

// Keeps both sides of the door read for a while.
void pump(Door& door, CallerLine& caller, double ms) {
  auto end = Clock::now() + std::chrono::duration<double, std::milli>(ms);
  while (Clock::now() < end) {
    door.read_some(20);
    caller.take();
  }
}

struct Usage {
  double wake_ups_per_s, cpu_percent;
};

Usage measure(Door& door, CallerLine& caller, double seconds) {
  long long w0 = wake_ups(door.pid());
  double cpu0 = door.cpu_seconds();
  auto t0 = Clock::now();
  pump(door, caller, seconds * 1000);
  double wall = ms_between(t0, Clock::now()) / 1000;
  return {static_cast<double>(wake_ups(door.pid()) - w0) / wall,
          100.0 * (door.cpu_seconds() - cpu0) / wall};
}

// strace -c on the door for a while: its ppoll and poll calls. -1 when
// strace is not there or could not attach.
struct PollCount {
  long long ppoll = -1, poll = -1;
};

PollCount strace_polls(Door& door, CallerLine& caller, double seconds) {
  PollCount count;
  if (::access("/usr/bin/strace", X_OK) != 0) return count;
  char out[] = "/tmp/tindrel-bench-strace-XXXXXX";
  int fd = ::mkstemp(out);
  if (fd < 0) return count;
  ::close(fd);
  std::string pid = std::to_string(door.pid());
  pid_t tracer = ::fork();
  if (tracer == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execl("/usr/bin/strace", "strace", "-c", "-f", "-o", out, "-p", pid.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pump(door, caller, 300);  // attached
  pump(door, caller, seconds * 1000);
  ::kill(tracer, SIGINT);
  ::waitpid(tracer, nullptr, 0);
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() < 5) continue;
    // % time, seconds, usecs/call, calls, [errors,] syscall
    long long calls = std::atoll(f[3].c_str());
    if (f.back() == "ppoll") count.ppoll = calls;
    if (f.back() == "poll") count.poll = calls;
  }
  if (count.ppoll < 0 && count.poll < 0) count = {0, 0};
  ::unlink(out);
  return count;
}

void print_usage(const char* wait, const char* driver, const char* line, Usage u) {
  std::printf("  %-22s %-8s %-6s %7.2f wake-ups/s  %6.3f %% of one core\n", wait, driver, line,
              u.wake_ups_per_s, u.cpu_percent);
}

// One page through every wait, with the caller on a pty line or a socket.
void waits_of_a_page(const std::string& binary, const std::string& dir, bool internal,
                     bool socket, double seconds) {
  const char* driver = internal ? "INTERNAL" : "FOSSIL";
  const char* line = socket ? "socket" : "pty";
  write_door_sys(dir);
  if (internal)
    std::ofstream(dir + "/tindrel.ctl", std::ios::binary) << "BBSTYPE DOORSYS\r\nINTERNAL\r\n";
  std::filesystem::remove(dir + "/counter.dat");
  CallerLine caller(socket);
  Door door(binary, dir, {}, {caller.env()});
  caller.started();
  if (!door.ok() || !caller.wait_for(kHeading, 0, 10000, nullptr)) {
    std::printf("  %s on a %s: the chat-reason prompt did not reach the caller\n", driver, line);
    return;
  }
  pump(door, caller, 500);  // past the first refresh

  print_usage("chat-reason prompt", driver, line, measure(door, caller, seconds));
  PollCount polls = strace_polls(door, caller, seconds);
  if (polls.ppoll >= 0)
    std::printf("  %-22s %-8s %-6s %4lld ppoll + %lld poll in %.0f s (strace -c -f; goal <= 20"
                " in 10 s)\n",
                "chat-reason prompt", driver, line, polls.ppoll, std::max(polls.poll, 0LL), seconds);

  std::size_t from = caller.received.size();
  door.send("\x1b" "c");  // ALT-C
  if (!caller.wait_for("Chat mode enabled. ESC exits.", from, 5000, nullptr)) {
    std::printf("  %s on a %s: ALT-C did not start the chat\n", driver, line);
    return;
  }
  pump(door, caller, 300);
  print_usage("forced chat", driver, line, measure(door, caller, seconds));
  caller.send("\x1b");  // the caller's ESC ends the chat
  pump(door, caller, 300);

  caller.send("bench\r");
  from = door.output().size();
  if (!door.wait_for("Break into Chat?", from, 10000, nullptr)) {
    std::printf("  %s on a %s: the break-in wait did not start\n", driver, line);
    return;
  }
  // Twenty dots take 20000 key tests: ten seconds at the default 500 us.
  auto dots_start = Clock::now();
  print_usage("break-in dots", driver, line, measure(door, caller, std::min(seconds, 8.0)));
  from = caller.received.size() > 40 ? caller.received.size() - 40 : 0;
  Clock::time_point press_seen;
  if (!caller.wait_for("Press any key.", from, 30000, &press_seen)) {
    std::printf("  %s on a %s: \"press any key\" did not come\n", driver, line);
    return;
  }
  std::printf("  %-22s %-8s %-6s %7.2f s from \"Break into Chat?\" to \"press any key\"\n",
              "break-in dots", driver, line, ms_between(dots_start, press_seen) / 1000);
  pump(door, caller, 300);
  print_usage("press any key", driver, line, measure(door, caller, seconds));
  caller.send("x");
  door.end();
}

// Many doors idle at once, as the nodes of a busy board.
// For scale: what a process that does nothing but sleep a second at a time
// costs by the scheduler's count on this machine, in seconds of CPU a second.
double bare_sleeper_cost(double seconds) {
  pid_t pid = ::fork();
  if (pid == 0) {
    timespec second{1, 0};
    for (;;) ::ppoll(nullptr, 0, &second, nullptr);
  }
  auto run_ns = [pid] {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    in >> ns;
    return ns;
  };
  ::usleep(200000);
  long long a = run_ns();
  auto t0 = Clock::now();
  ::usleep(static_cast<useconds_t>(seconds * 1e6));
  long long b = run_ns();
  double wall = ms_between(t0, Clock::now()) / 1000;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return static_cast<double>(b - a) / 1e9 / wall;
}

// A headless door (TINDREL_CONSOLE=none) with its caller on a socket, in
// code page 437 so that no question is asked, at the chat-reason prompt
// unless at_prompt says otherwise (what says what did not come).
struct HeadlessCall {
  HeadlessCall(const std::string& binary, const std::string& dir, const char* what,
               bool internal = false)
      : fresh(new_call(dir, internal)),
        caller(true),
        door(binary, dir, {},
             {caller.env(), "TINDREL_CONSOLE=none", "TINDREL_CALLER_CHARSET=cp437"}) {
    caller.started();
    at_prompt = door.ok() && caller.wait_for(kHeading, 0, 10000, nullptr);
    if (!at_prompt) std::printf("%s: the chat-reason prompt did not reach the caller\n", what);
  }
  // The caller's drop file, and no pages counted yet.
  static bool new_call(const std::string& dir, bool internal) {
    write_door_sys(dir);
    if (internal)
      std::ofstream(dir + "/tindrel.ctl", std::ios::binary) << "BBSTYPE DOORSYS\r\nINTERNAL\r\n";
    return std::filesystem::remove(dir + "/counter.dat") || true;
  }
  bool fresh;  // before the door starts
  CallerLine caller;
  Door door;
  bool at_prompt = false;
};

// A headless door (TINDREL_CONSOLE=none) idle at the chat-reason prompt,
// with its caller on a socket: how often it wakes in a minute, by the
// scheduler's count and by strace -c's. Nobody sees its status line, so
// only the turn of the caller's minute should wake it.
void headless_reason_prompt(const std::string& binary, const std::string& dir, double seconds) {
  HeadlessCall call(binary, dir, "headless door");
  if (!call.at_prompt) return;
  Door& door = call.door;
  CallerLine& caller = call.caller;
  pump(door, caller, 500);
  Usage u = measure(door, caller, seconds);
  std::printf("headless door at the chat-reason prompt, %.0f s: %.2f wake-ups a minute, %.4f %% of"
              " one core (goal <= 2 a minute)\n",
              seconds, u.wake_ups_per_s * 60, u.cpu_percent);
  PollCount polls = strace_polls(door, caller, seconds);
  if (polls.ppoll >= 0)
    std::printf("  strace -c -f over %.0f s: %lld ppoll + %lld poll\n", seconds, polls.ppoll,
                std::max(polls.poll, 0LL));
  door.end();
}

// 100,000 NULs and a reason in one stream from a caller on a socket: from
// the first NUL written to the reason's echo (its 14 keys at 20 ms each
// are part of it). The end-to-end tests check the log entry.
void flood_of_nuls(const std::string& binary, const std::string& dir, bool internal) {
  const char* driver = internal ? "INTERNAL" : "FOSSIL";
  HeadlessCall call(binary, dir, "flood of NULs", internal);
  if (!call.at_prompt) return;
  Door& door = call.door;
  CallerLine& caller = call.caller;
  pump(door, caller, 300);
  const std::string reason = "after the nuls";
  std::string flood = std::string(100000, '\0') + reason + "\r";
  std::size_t from = caller.received.size();
  double cpu0 = door.cpu_seconds();
  auto t0 = Clock::now();
  for (std::size_t sent = 0; sent < flood.size();) {
    ssize_t n = ::write(caller.master, flood.data() + sent, flood.size() - sent);
    if (n > 0) sent += static_cast<std::size_t>(n);
    caller.take();
  }
  Clock::time_point echoed;
  bool seen = caller.wait_for(reason + "\r\n", from, 120000, &echoed);
  double cpu = door.cpu_seconds() - cpu0;
  door.end();
  if (!seen) {
    std::printf("flood of NULs, %s: the reason was not echoed within 120 s\n", driver);
    return;
  }
  // The echo of exactly the reason, nothing typed before it.
  bool exact = caller.received.compare(from, reason.size() + 2, reason + "\r\n") == 0;
  std::printf("100,000 NULs, then a reason of %zu keys, %s: echoed %.1f ms after the first NUL"
              " (%zu x 20 ms of key pauses = %zu ms of it), %s; the door's CPU %.2f s\n",
              reason.size(), driver, ms_between(t0, echoed), reason.size(), reason.size() * 20,
              exact ? "exactly" : "with bytes before it", cpu);
}

// A flood at 38,400 baud (39 bytes every 10 ms) from a caller on a socket
// at the chat-reason prompt, through the internal driver, whose 8250
// receives at that speed: the door's wake-ups a second and its CPU, for
// NULs (taken as they come, no key) and for letters (a key each 20 ms, the
// rest overrunning the ring). The modelled UART hands its bytes over in
// batches of twelve character times (3 ms at this speed), a wake-up a
// millisecond at the most.
void flood_at_line_speed(const std::string& binary, const std::string& dir, char byte,
                         double seconds) {
  HeadlessCall call(binary, dir, "flood at 38,400 baud", true);
  if (!call.at_prompt) return;
  Door& door = call.door;
  CallerLine& caller = call.caller;
  pump(door, caller, 300);
  const std::string chunk(39, byte);
  long long w0 = wake_ups(door.pid());
  double cpu0 = door.cpu_seconds();
  auto t0 = Clock::now();
  auto next = t0;
  std::size_t sent = 0;
  while (Clock::now() - t0 < std::chrono::duration<double>(seconds)) {
    if (Clock::now() >= next) {
      ssize_t n = ::write(caller.master, chunk.data(), chunk.size());
      if (n > 0) sent += static_cast<std::size_t>(n);
      next += std::chrono::milliseconds(10);
    }
    door.read_some(1);
    caller.take();
  }
  double wall = ms_between(t0, Clock::now()) / 1000;
  double cpu = door.cpu_seconds() - cpu0;
  long long w = wake_ups(door.pid()) - w0;
  door.end();
  std::printf("a 38,400-baud flood of %s, internal driver, %.0f s (%zu bytes): %.0f wake-ups a"
              " second, %.2f %% of one core (goal <= 3 %%)\n",
              byte == '\0' ? "NULs" : "letters", wall, sent, static_cast<double>(w) / wall,
              100.0 * cpu / wall);
}

// Each in a directory of its own: the pages-in-a-row rule counts the
// caller's pages per directory, and would stop the fourth door.
void idle_doors(const std::string& binary, int count, double seconds) {
  std::vector<std::string> dirs;
  std::vector<std::unique_ptr<CallerLine>> callers;
  std::vector<std::unique_ptr<Door>> doors;
  for (int i = 0; i < count; ++i) {
    dirs.push_back(make_door_dir());
    write_door_sys(dirs.back());
    callers.push_back(std::make_unique<CallerLine>());
    doors.push_back(std::make_unique<Door>(binary, dirs.back(), std::vector<std::string>{},
                                           std::vector<std::string>{callers.back()->env()}));
  }
  int ready = 0;
  for (int i = 0; i < count; ++i) {
    if (!doors[i]->ok()) continue;
    // Reading the console as well keeps every door's output moving.
    for (int tries = 0; tries < 200 && callers[i]->received.find(kHeading) == std::string::npos;
         ++tries) {
      for (auto& d : doors) d->read_some(0);
      callers[i]->wait_for(kHeading, 0, 50, nullptr);
    }
    if (callers[i]->received.find(kHeading) != std::string::npos) ++ready;
  }
  auto pump_all = [&](double ms) {
    auto end = Clock::now() + std::chrono::duration<double, std::milli>(ms);
    while (Clock::now() < end) {
      ::usleep(20000);
      for (auto& d : doors) d->read_some(0);
      for (auto& c : callers) c->take();
    }
  };
  pump_all(1000);
  double cpu0 = 0, run0 = 0;
  long long w0 = 0;
  for (auto& d : doors) {
    cpu0 += d->cpu_seconds();
    run0 += d->run_seconds();
    w0 += wake_ups(d->pid());
  }
  auto t0 = Clock::now();
  pump_all(seconds * 1000);
  double wall = ms_between(t0, Clock::now()) / 1000;
  double cpu1 = 0, run1 = 0;
  long long w1 = 0;
  for (auto& d : doors) {
    cpu1 += d->cpu_seconds();
    run1 += d->run_seconds();
    w1 += wake_ups(d->pid());
  }
  std::printf("%d idle doors (%d at the prompt), callers on pty lines, over %.2f s:"
              " utime+stime %.3f s, %.3f %% of one core together (goal <= 0.2 %%);"
              " on a CPU by the scheduler's count %.4f s, %.4f %%; %.2f wake-ups/s each\n",
              count, ready, wall, cpu1 - cpu0, 100.0 * (cpu1 - cpu0) / wall, run1 - run0,
              100.0 * (run1 - run0) / wall, static_cast<double>(w1 - w0) / wall / count);
  for (auto& d : doors) d->end();
  std::error_code ec;
  for (const std::string& d : dirs) std::filesystem::remove_all(d, ec);
  double bare = bare_sleeper_cost(seconds);
  std::printf("for scale: a process that only sleeps in ppoll a second at a time is on a CPU"
              " %.1f us a second by the scheduler's count; %d of them %.4f %% of one core\n",
              bare * 1e6, count, 100.0 * bare * count);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
  double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  int keys = argc > 2 ? std::atoi(argv[2]) : 50;
  int starts = argc > 3 ? std::atoi(argv[3]) : 10;
  int doors = argc > 4 ? std::atoi(argv[4]) : 50;
  const char* other = std::getenv("TINDREL_BENCH_DOOR");
  std::string binary = other != nullptr && *other != '\0' ? other : TINDREL_BINARY;
  const char* key_test = std::getenv("TINDREL_KEY_TEST_US");
  std::printf("door %s, key test wait %s us\n", binary.c_str(),
              key_test != nullptr ? key_test : "500 (default)");

  std::string dir = make_door_dir();
  if (argc > 1 && std::string_view(argv[1]) == "notice") {
    notified_page(binary, dir, argc > 2 ? std::atoi(argv[2]) : 10);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
  }
  if (argc > 1 && std::string_view(argv[1]) == "start") {
    start_to_prompt_by_limit(binary, dir, argc > 2 ? std::atoi(argv[2]) : 10);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
  }
  if (argc > 1 && std::string_view(argv[1]) == "flood") {
    for (char byte : {'\0', 'x'}) flood_at_line_speed(binary, dir, byte, 10);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
  }
  if (argc > 1 && (std::string_view(argv[1]) == "calls" || std::string_view(argv[1]) == "nuls")) {
    if (std::string_view(argv[1]) == "calls") headless_reason_prompt(binary, dir, 60);
    for (bool internal : {false, true}) flood_of_nuls(binary, dir, internal);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
  }
  idle_cpu(binary, dir, "the chat-reason prompt", {}, "Your Door Name - Node 1", seconds);
  idle_cpu(binary, dir, "the \"?\" help screen", {"?"}, "- Any key to continue -", seconds);
  key_latency(binary, dir, keys);
  start_to_prompt_by_limit(binary, dir, starts);
  remote_caller(binary, dir, keys);
  charset_question(binary, dir, starts);
  std::printf("wake-ups at each wait of a page, over %.0f s each:\n", seconds);
  for (bool internal : {false, true})
    for (bool socket : {false, true}) waits_of_a_page(binary, dir, internal, socket, seconds);
  idle_doors(binary, doors, seconds);
  notified_page(binary, dir, starts);
  headless_reason_prompt(binary, dir, 60);
  for (bool internal : {false, true}) flood_of_nuls(binary, dir, internal);
  for (char byte : {'\0', 'x'}) flood_at_line_speed(binary, dir, byte, seconds);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
