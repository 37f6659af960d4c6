// The real programs that play the other side of a notice or a console in
// the end-to-end tests (a mail server, an MQTT broker, a notification
// daemon, an HTTP server, tmux): started by the test with the environment
// it gives, in a process group of their own, and ended with that group.
//
// Header only: the e2e target builds the test_*.cpp files of this folder and
// nothing else.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

using EnvAdded = std::vector<std::pair<std::string, std::string>>;

// The test's environment less its own TINDREL_ variables, with env added
// (replacing variables of the same name).
inline std::vector<std::string> environment_with(const EnvAdded& env) {
  std::vector<std::string> all;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view v(*e);
    bool replaced = v.rfind("TINDREL_", 0) == 0;
    for (const auto& [k, val] : env) replaced = replaced || v.rfind(k + "=", 0) == 0;
    if (!replaced) all.emplace_back(v);
  }
  for (const auto& [k, v] : env) all.push_back(k + "=" + v);
  return all;
}

// Starts argv (argv[0] looked up on the path) in a process group of its
// own, standard input /dev/null, output and error into log (/dev/null when
// empty); -1 when it could not start.
inline pid_t start_program(const std::vector<std::string>& argv, const EnvAdded& env,
                           const std::string& log = "") {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  const char* out = log.empty() ? "/dev/null" : log.c_str();
  posix_spawn_file_actions_addopen(&fa, 1, out, O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<std::string> envs = environment_with(env);
  std::vector<std::string> args = argv;
  std::vector<char*> envp, argp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argp[0], &fa, &attr, argp.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  return pid;
}

// The exit status (128 + signal for a signal's death), or -1 when it still
// runs after the timeout (its process group is killed then).
inline int wait_program(pid_t pid, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs argv to its end: its exit status, with what it printed in output.
inline int run_program(const std::vector<std::string>& argv, const EnvAdded& env,
                       std::string* output = nullptr,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  char log[] = "/tmp/tindrel-e2e-run-XXXXXX";
  int fd = mkstemp(log);
  if (fd < 0) return -1;
  close(fd);
  pid_t pid = start_program(argv, env, log);
  int status = pid > 0 ? wait_program(pid, timeout) : -1;
  if (output != nullptr) {
    std::ifstream in(log, std::ios::binary);
    output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  unlink(log);
  return status;
}

// True when the program is on the path: a test of the real program that
// plays the other side skips without it.
inline bool on_path(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// True once the condition holds, looked at every 50 ms up to the timeout.
inline bool holds_within(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A server the test runs for as long as it lives.
class OtherSide {
 public:
  OtherSide() = default;
  OtherSide(const std::vector<std::string>& argv, const EnvAdded& env, const std::string& log)
      : pid_(start_program(argv, env, log)) {}
  OtherSide(const OtherSide&) = delete;
  OtherSide& operator=(const OtherSide&) = delete;
  ~OtherSide() { stop(); }

  bool started() const { return pid_ > 0; }
  // False once it has ended by itself.
  bool running() {
    if (pid_ <= 0) return false;
    int status;
    return waitpid(pid_, &status, WNOHANG) == 0;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    if (wait_program(pid_, std::chrono::seconds(5)) == -1) kill(-pid_, SIGKILL);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};
