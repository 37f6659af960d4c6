#include "platform/host/host_run_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/host_signal.h"

extern char** environ;

namespace {

// Reads what the program prints until it closes the pipe or the time is
// up; what does not fit is read and dropped, so the program never blocks.
bool read_until_closed(int fd, char* out, std::size_t cap, int timeout_ms) {
  std::size_t len = 0;
  bool in_time = true;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      in_time = false;
      break;
    }
    char spill[256];
    std::size_t room = cap - 1 - len;
    ssize_t n = ::read(fd, room > 0 ? out + len : spill, room > 0 ? room : sizeof spill);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (room > 0) len += static_cast<std::size_t>(n);
  }
  out[len] = '\0';
  return in_time;
}

}  // namespace

ProgramOutput host_run_for_output(const char* program, const char* const argv[], char* out,
                                  std::size_t cap, int timeout_ms) {
  ProgramOutput run;
  out[0] = '\0';
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    run.error = errno;
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  host_child_signals_default(attr);
  pid_t pid = -1;
  // posix_spawnp writes none of the arguments.
  int err = posix_spawnp(&pid, program, &actions, &attr, const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (err != 0) {
    ::close(pipe_fds[0]);
    run.error = err;
    return run;
  }
  const bool in_time = read_until_closed(pipe_fds[0], out, cap, timeout_ms);
  ::close(pipe_fds[0]);
  if (!in_time) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!in_time) {
    run.end = ProgramOutput::End::TimedOut;
  } else if (WIFEXITED(status)) {
    run.end = ProgramOutput::End::Exited;
    run.status = WEXITSTATUS(status);
  } else {
    run.end = ProgramOutput::End::Signalled;
  }
  return run;
}
