#include "platform/host/host_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/pc/runtime.h"

namespace {

volatile sig_atomic_t pending_signal = 0;
bool handlers_installed = false;
volatile sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};
// Read in the handlers: only a lock-free atomic is safe there.
std::atomic<EmergencyRestore> emergency_restore{nullptr};
std::atomic<EmergencyRestore> line_restore{nullptr};
static_assert(std::atomic<EmergencyRestore>::is_always_lock_free);

void restore_console() {
  EmergencyRestore lines = line_restore.load();
  if (lines != nullptr) lines();
  EmergencyRestore restore = emergency_restore.load();
  if (restore != nullptr) restore();
}

// Both pipe ends are non-blocking, so a handler cannot hang here. The write may change errno,
// which is why the handlers that return to interrupted code save and restore it.
void wake() {
  if (wake_pipe[1] >= 0) {
    char b = 1;
    ssize_t ignored = ::write(wake_pipe[1], &b, 1);
    (void)ignored;  // a full pipe already wakes the wait
  }
}

void on_ending_signal(int sig) {
  int saved_errno = errno;
  // The exit code is that of the second signal: SIGHUP, then SIGTERM, ends with 143. _exit runs no
  // exit handlers, so the restore has to come first.
  if (pending_signal != 0) {
    restore_console();
    ::_exit(128 + sig);
  }
  // The flag is set before the wake, so whoever the pipe wakes finds it set.
  pending_signal = sig;
  wake();
  errno = saved_errno;
}

void on_resize(int) {
  int saved_errno = errno;
  resized = 1;
  wake();
  errno = saved_errno;
}

void on_fault(int sig) {
  restore_console();
  // The handler was reset on entry: the signal now takes its default course.
  ::raise(sig);
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

constexpr int kEndingSignals[] = {SIGHUP, SIGTERM, SIGINT};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

}  // namespace

void host_signal_startup() {
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  // Interrupted reads and writes go on by themselves; the waits (ppoll,
  // clock_nanosleep) always come back early and look at the flag.
  for (int sig : kEndingSignals) install(sig, on_ending_signal, SA_RESTART);
  handlers_installed = true;
  for (int sig : kFaultSignals) install(sig, on_fault, SA_RESETHAND);
  install(SIGWINCH, on_resize, SA_RESTART);
  install(SIGPIPE, SIG_IGN, 0);
}

void host_set_emergency_restore(EmergencyRestore restore) { emergency_restore.store(restore); }

void host_set_line_restore(EmergencyRestore restore) { line_restore.store(restore); }

int host_signal_fd() { return wake_pipe[0]; }

void host_drain_signal_fd() {
  char buf[64];
  while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], buf, sizeof(buf)) > 0) {
  }
}

void host_check_signal() {
  int sig = pending_signal;
  if (sig == 0) return;
  // Cleared before the halt, so a check made while the door is ending does not halt again for the
  // same signal.
  pending_signal = 0;
  halt(128 + sig);
}

void host_signals_interrupt_calls(bool interrupt) {
  if (!handlers_installed) return;
  for (int sig : kEndingSignals) install(sig, on_ending_signal, interrupt ? 0 : SA_RESTART);
}

// Several resizes between two calls give one true.
bool host_take_resize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

void host_signals_for_child(bool child_running) {
  // Calls must alternate true, false: a second true would save the ignored state as the one to put
  // back.
  static struct sigaction saved_int, saved_quit;
  if (child_running) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &saved_int);
    ::sigaction(SIGQUIT, &ignore, &saved_quit);
  } else {
    ::sigaction(SIGINT, &saved_int, nullptr);
    ::sigaction(SIGQUIT, &saved_quit, nullptr);
  }
}

void host_child_signals_default(posix_spawnattr_t& attr) {
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // An ignored signal stays ignored across exec, unlike a handled one, and the door ignores these
  // two by the time it spawns; without this the sysop's Ctrl-C would not reach the program.
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}
