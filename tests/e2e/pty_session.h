// The real door on a pseudo-terminal, as the sysop's console.
//
// The session starts the binary on a new pty (its controlling terminal and
// its standard input, output and error), feeds everything it writes into a
// libvterm screen of the pty's size, and lets a test type keys, send
// signals, read the screen and wait for the end. The pty's slave side stays
// open in the test too, so its terminal settings can be read before the
// door starts and after it ended (raw mode must be given back).
#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/vterm_screen.h"

struct PtyOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::string cwd;                // empty: the test's own
  // Added to the test's environment, replacing variables of the same name;
  // the test's own TINDREL_ variables are left out so every run starts clean.
  std::vector<std::pair<std::string, std::string>> env;
  int rows = 25;
  int cols = 80;
  // The user the door runs as; -1 keeps the test's own (root in CI).
  int uid = -1;
  int gid = -1;
  // A caller's line handed over on standard input and output, as
  // TINDREL_COMn=stdio takes it; the pty is then the console only, named by
  // TINDREL_CONSOLE, and keeps standard error. -1: the pty is all three.
  int stdio_line = -1;
};

struct CellColours {
  int fore = -1;  // colour index 0-15 as the terminal got it; -1 default
  int back = -1;
  bool blink = false;
};

class PtySession {
 public:
  using Millis = std::chrono::milliseconds;

  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }

  // True once the text has been on the screen since the start (or since the
  // last mark()), even if only for a moment between two writes: within a
  // row, or running over the right edge onto the next rows (up to four) as
  // wrapped text does.
  bool wait_for_text(std::string_view text, Millis timeout);
  // Forget what was seen so far; wait_for_text then looks only at what
  // comes after.
  void mark();
  // Reads the door's output for a while.
  void pump(Millis duration);

  // The screen as it is now: 1-based rows and columns, UTF-8, trailing blanks removed.
  std::string screen_row(int row) const;
  std::string screen_text() const;
  CellColours colours(int row, int col) const;
  std::pair<int, int> cursor() const;  // 1-based row, column

  void send_keys(std::string_view bytes);
  void kill(int signal);
  // The exit code (128 + signal for a signal death); nothing when the door
  // is still running after the timeout.
  std::optional<int> wait_exit(Millis timeout);
  // True when the door was ended by a signal's default action rather than
  // exiting by itself.
  bool killed_by_signal() const { return killed_; }
  // When the door was seen gone, to the 10 ms the waits look in.
  std::chrono::steady_clock::time_point ended_at() const { return ended_at_; }

  termios termios_before() const { return before_; }
  termios termios_now() const;
  // Everything the door wrote, raw.
  const std::string& transcript() const { return transcript_; }

 private:
  void feed(const char* data, std::size_t len);
  void note_rows();
  bool read_some(int timeout_ms);
  void reap(bool wait);

  int master_ = -1;
  int slave_ = -1;
  int pid_ = -1;
  std::optional<int> exit_code_;
  bool killed_ = false;
  std::chrono::steady_clock::time_point ended_at_{};
  termios before_{};
  int rows_, cols_;
  TerminalScreen terminal_;
  std::string transcript_;
  std::vector<std::string> last_rows_;
  std::vector<std::string> seen_;  // every row text shown, in order
  std::size_t seen_from_ = 0;
};
