/*
 * Runs a program on a new pseudo-terminal and records what its screen shows over time. The
 * constructor opens the pty pair, prepares arguments and environment, and forks. Afterwards
 * nothing runs in the background: output is read only while a caller is inside a waiting, pumping
 * or key-sending method. Bytes read go through feed into the transcript and the terminal, and
 * note_rows then adds changed rows to seen_, which wait_for_text searches. The child's status is
 * collected once, in reap, and the other methods go by exit_code_ after that.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/read_available.h"

extern char** environ;

PtySession::PtySession(const PtyOptions& options)
    : rows_(options.rows), cols_(options.cols), terminal_(options.rows, options.cols) {
  // The terminal's answers (a cursor position report) go back to the door.
  terminal_.on_reply([this](const char* bytes, std::size_t len) {
    if (master_ >= 0) {
      ssize_t ignored = ::write(master_, bytes, len);
      (void)ignored;
    }
  });
  // Starting from empty strings means a row that is still blank does not count as a change in
  // note_rows.
  last_rows_.assign(static_cast<std::size_t>(rows_), std::string());

  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
  const char* slave_name = ::ptsname(master_);
  if (slave_name == nullptr) return;
  std::string slave_path = slave_name;
  slave_ = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return;
  // The size is set before the fork, so the child finds the right rows and columns from its first
  // query.
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  ::ioctl(master_, TIOCSWINSZ, &ws);
  ::tcgetattr(slave_, &before_);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

  // Everything the child needs is made before the fork.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view kv(*e);
    // Whole names are compared, so an added TERM replaces TERM but leaves TERMINFO alone.
    std::string_view key = kv.substr(0, kv.find('='));
    bool replaced = key.rfind("TINDREL_", 0) == 0;
    for (const auto& [k, v] : options.env) replaced = replaced || key == k;
    if (!replaced) env_strings.emplace_back(kv);
  }
  for (const auto& [k, v] : options.env) env_strings.push_back(k + "=" + v);
  const int stdio_line = options.stdio_line;
  if (stdio_line >= 0) env_strings.push_back("TINDREL_CONSOLE=" + slave_path);
  std::vector<char*> envp;
  // These pointers lead into env_strings, which must not grow or change from here until the exec.
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();
  const int uid = options.uid;
  const int gid = options.gid;

  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    // After setsid the child has no controlling terminal, so it can take this one; O_NOCTTY is
    // left out for that reason.
    int tty = ::open(slave_path.c_str(), O_RDWR);  // becomes the controlling terminal
    if (tty < 0) ::_exit(126);
    ::ioctl(tty, TIOCSCTTY, 0);
    // dup2 clears close-on-exec on the copies, so a lent line marked O_CLOEXEC still reaches the
    // program as 0 and 1.
    int line = stdio_line >= 0 ? stdio_line : tty;
    ::dup2(line, 0);
    ::dup2(line, 1);
    ::dup2(tty, 2);
    if (tty > 2) ::close(tty);
    if (cwd != nullptr && ::chdir(cwd) != 0) ::_exit(126);
    // Groups go first: once setuid has given up root, the process may no longer change them.
    if (gid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(gid)) != 0))
      ::_exit(126);
    if (uid >= 0 && ::setuid(static_cast<uid_t>(uid)) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // A failed fork leaves -1 here, which started() reports as false.
  pid_ = pid;
}

PtySession::~PtySession() {
  if (pid_ > 0 && !exit_code_) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

void PtySession::note_rows() {
  std::vector<std::string> rows;
  for (int r = 1; r <= rows_; ++r) rows.push_back(screen_row(r));
  for (int r = 0; r < rows_; ++r) {
    std::string& last = last_rows_[static_cast<std::size_t>(r)];
    const std::string& row = rows[static_cast<std::size_t>(r)];
    if (row == last) continue;
    last = row;
    seen_.push_back(row);
    // A text that runs over the right edge goes on at the start of the next
    // row, as it wrapped on the screen.
    auto padded = [&](int i) {
      // screen_row drops trailing blanks, so they are put back before joining. Width is counted in
      // UTF-8 lead bytes: "é" is two bytes but one glyph, and gets 79 spaces on an 80-column
      // screen.
      std::string s = rows[static_cast<std::size_t>(i)];
      std::size_t glyphs = 0;
      for (unsigned char ch : s) glyphs += (ch & 0xC0) != 0x80;
      if (glyphs < static_cast<std::size_t>(cols_))
        s.append(static_cast<std::size_t>(cols_) - glyphs, ' ');
      return s;
    };
    // A long message may take up to four rows.
    for (int span = 2; span <= 4; ++span) {
      // Takes each window of span rows that contains the changed row r. With 25 rows, r = 24 and
      // span 2, first = 23 fits, while first = 24 would run past the bottom and is skipped.
      for (int first = r - span + 1; first <= r; ++first) {
        if (first < 0 || first + span > rows_) continue;
        std::string joined;
        for (int i = first; i < first + span - 1; ++i) joined += padded(i);
        seen_.push_back(joined + rows[static_cast<std::size_t>(first + span - 1)]);
      }
    }
  }
}

void PtySession::feed(const char* data, std::size_t len) {
  transcript_.append(data, len);
  // Cut before every ESC: glyphs written between two sequences are looked
  // at before the next sequence can move or clear them.
  std::size_t start = 0;
  // Starting at 1 avoids an empty first piece when data begins with ESC. "ab" followed by ESC[H is
  // fed as "ab", then as the sequence.
  for (std::size_t i = 1; i <= len; ++i) {
    if (i == len || data[i] == '\x1b') {
      terminal_.feed(std::string_view(data + start, i - start));
      note_rows();
      start = i;
    }
  }
}

bool PtySession::read_some(int timeout_ms) {
  std::string got;
  if (!read_available(master_, timeout_ms, got)) return false;
  feed(got.data(), got.size());
  return true;
}

// Does nothing once a status is stored, as a child can be waited for only once. A death by SIGTERM
// (15) is stored as 143.
void PtySession::reap(bool wait) {
  if (pid_ <= 0 || exit_code_) return;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
  if (r == pid_) {
    ended_at_ = std::chrono::steady_clock::now();
    if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
      exit_code_ = 128 + WTERMSIG(status);
      killed_ = true;
    }
  }
}

void PtySession::pump(Millis duration) {
  auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) read_some(10);
}

bool PtySession::wait_for_text(std::string_view text, Millis timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The search comes before the deadline check, so even a zero timeout looks once at what was
    // already seen.
    for (std::size_t i = seen_from_; i < seen_.size(); ++i)
      if (seen_[i].find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    read_some(10);
  }
}

// Text already on the screen is not recorded again until its row changes, so a wait after this
// does not find it by its mere presence.
void PtySession::mark() { seen_from_ = seen_.size(); }

std::string PtySession::screen_row(int row) const { return terminal_.row_text(row); }

std::string PtySession::screen_text() const {
  std::string all;
  for (int r = 1; r <= rows_; ++r) all += screen_row(r) + "\n";
  return all;
}

CellColours PtySession::colours(int row, int col) const {
  TerminalCell cell = terminal_.cell(row, col);
  return {cell.fore, cell.back, cell.blink};
}

std::pair<int, int> PtySession::cursor() const { return terminal_.cursor(); }

void PtySession::send_keys(std::string_view bytes) {
  if (master_ < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      // The master is non-blocking, so a full buffer gives EAGAIN; reading the output here lets
      // both sides move on.
      read_some(10);  // the door may be waiting for us to read before it reads
    }
  }
}

void PtySession::kill(int signal) {
  // After the child is reaped its pid may belong to another process, so no signal is sent then.
  if (pid_ > 0 && !exit_code_) ::kill(pid_, signal);
}

std::optional<int> PtySession::wait_exit(Millis timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    reap(false);
    if (exit_code_) {
      // The pty hands the last bytes over a moment after the writer is gone:
      // read until it has been quiet for a while.
      while (read_some(100)) {
      }
      return exit_code_;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    read_some(10);
  }
}

termios PtySession::termios_now() const {
  termios t{};
  ::tcgetattr(slave_, &t);
  return t;
}
