#include "platform/host/host_tmux.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/host_run_output.h"

namespace {

char window_id[32];  // "@7": the window's own id, whatever its name becomes

// How long tmux may take to answer before the console is given up.
constexpr int kTmuxAnswerMs = 5000;

struct TmuxAnswer {
  bool ran = false;  // tmux started
  int status = -1;   // its exit status
  char text[512] = {};
};

// Runs tmux with the arguments (argv[0] is "tmux") and collects what it
// prints, standard output and error together.
TmuxAnswer run_tmux(char* const argv[]) {
  TmuxAnswer answer;
  ProgramOutput run =
      host_run_for_output("tmux", argv, answer.text, sizeof answer.text, kTmuxAnswerMs);
  answer.ran = run.end != ProgramOutput::End::NotRun;
  if (!answer.ran)
    std::snprintf(answer.text, sizeof answer.text, "tmux cannot be run (%s)",
                  std::strerror(run.error));
  else if (run.end == ProgramOutput::End::TimedOut)
    std::snprintf(answer.text, sizeof answer.text, "tmux did not answer");
  else if (run.end == ProgramOutput::End::Exited)
    answer.status = run.status;
  // One line of it is enough to say why.
  answer.text[std::strcspn(answer.text, "\n")] = '\0';
  return answer;
}

// tmux's argument vector holds char*; it writes none of them.
char* arg(const char* a) { return const_cast<char*>(a); }

// "@7 /dev/pts/4" into the window's id and the pane's device.
bool take_window(const TmuxAnswer& answer, char* tty, std::size_t tty_size) {
  const char* space = std::strchr(answer.text, ' ');
  if (answer.status != 0 || answer.text[0] != '@' || space == nullptr) return false;
  auto id_len = static_cast<std::size_t>(space - answer.text);
  if (id_len >= sizeof window_id || std::strlen(space + 1) >= tty_size) return false;
  std::memcpy(window_id, answer.text, id_len);
  window_id[id_len] = '\0';
  std::snprintf(tty, tty_size, "%s", space + 1);
  return true;
}

// The session's own window: what the session is, then the pages as the
// journal has them while journalctl is there to read it; then it waits
// for good, so the session outlives every door.
constexpr char kSessionWindow[] = "pages";
constexpr char kSessionWindowScript[] =
    "printf '%s\\n' \"tmux session $1 of tindrel: each node's door opens a window here, named "
    "after its node, while it runs.\"\n"
    "if command -v journalctl >/dev/null 2>&1; then\n"
    "  printf '%s\\n' 'The pages in the system journal (journalctl -t tindrel -f):'\n"
    "  journalctl -t tindrel -f -n 20 --no-pager\n"
    "fi\n"
    "exec tail -f /dev/null\n";

}  // namespace

bool tmux_open_window(const char* session, char* tty, std::size_t tty_size, char* why,
                      std::size_t why_size) {
  window_id[0] = '\0';
  char target[300];
  std::snprintf(target, sizeof target, "=%s:", session);
  char watched[40];
  std::snprintf(watched, sizeof watched, "--pid=%ld", static_cast<long>(::getpid()));
  char name[] = "tindrel";
  char format[] = "#{window_id} #{pane_tty}";
  // The pane's program (the last six words): it reads nothing and ends a
  // moment after the door.
  char* const new_window[] = {
      arg("tmux"), arg("new-window"), arg("-d"), arg("-P"),   arg("-F"), format,    arg("-t"),
      target,      arg("-n"),         name,      arg("tail"), watched,   arg("-s"), arg("0.2"),
      arg("-f"),   arg("/dev/null"),  nullptr};
  // A session the door makes is the sysop's to attach to from then on, the
  // last door gone or the first call still to come: its first window is
  // its own and never ends by itself. The session's name reaches the
  // script only as its first argument.
  char* const new_session[] = {arg("tmux"),
                               arg("new-session"),
                               arg("-d"),
                               arg("-s"),
                               arg(session),
                               arg("-n"),
                               arg(kSessionWindow),
                               arg("-x"),
                               arg("80"),
                               arg("-y"),
                               arg("25"),
                               arg("/bin/sh"),
                               arg("-c"),
                               arg(kSessionWindowScript),
                               arg("sh"),
                               arg(session),
                               nullptr};

  // A window in the session; when there is none, the session first (which
  // fails harmlessly when another node made it in the meantime).
  TmuxAnswer answer = run_tmux(new_window);
  if (take_window(answer, tty, tty_size)) return true;
  if (answer.ran) {
    TmuxAnswer made = run_tmux(new_session);
    answer = run_tmux(new_window);
    if (take_window(answer, tty, tty_size)) {
      // The door that made the session is what a sysop attaching finds.
      char* const select[] = {arg("tmux"), arg("select-window"), arg("-t"), window_id, nullptr};
      if (made.status == 0) run_tmux(select);
      return true;
    }
    if (made.status != 0 && made.text[0] != '\0') answer = made;
  }
  std::snprintf(why, why_size, "%s", answer.text[0] != '\0' ? answer.text : "tmux failed");
  return false;
}

void tmux_name_window(int node) {
  if (window_id[0] == '\0') return;
  char name[24];
  std::snprintf(name, sizeof name, "node%d", node);
  char* const argv[] = {arg("tmux"), arg("rename-window"), arg("-t"), window_id, name, nullptr};
  run_tmux(argv);
}

bool tmux_window_open() { return window_id[0] != '\0'; }
