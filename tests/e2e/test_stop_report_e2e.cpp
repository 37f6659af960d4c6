// The door's last words: every message that ends it is still on the
// sysop's terminal after the door has given it back, below the cleared
// screen, and the exit status tells a door that could not do its job from
// one that did. With no console the words go to standard error, one line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "caller_end.h"
#include "door_dir.h"
#include "pty_session.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A local caller (COM0:) with the given minutes left.
std::string local_door_sys(const std::string& minutes) {
  std::string s = remote_door_sys("COM0:");
  s.replace(s.find("\r\n30\r\n"), 6, "\r\n" + minutes + "\r\n");
  return s;
}

struct StopCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  const char* faketime;
  const char* key;  // typed once the message is on the screen; empty: none
  const char* message;
  int status;
  bool local;  // no caller's line: without a console nobody could type
};

const char kFast[] = "@2026-03-07 09:05:00 x10";

const StopCase kStopCases[] = {
    {.what = "control file missing",
     .files = {},
     .faketime = kFast,
     .key = "",
     .message = "ERROR: Configuration file, tindrel.ctl, is missing! %D/tindrel.ctl: No such file "
                "or directory; run `tindrel --init %D` to make the door's files there",
     .status = 78,
     .local = false},
    {.what = "BBSTYPE not known",
     .files = {{"tindrel.ctl", "BBSTYPE qbbs\r\n"}},
     .faketime = kFast,
     .key = "",
     .message = "ERROR: Invalid parameter: BBSTYPE \"QBBS\"",
     .status = 78,
     .local = false},
    {.what = "STATUS not ON or OFF",
     .files = {{"tindrel.ctl", "STATUS MAYBE\r\n"}},
     .faketime = kFast,
     .key = "",
     .message = "ERROR: Invalid parameter: STATUS \"MAYBE\"",
     .status = 78,
     .local = false},
    {.what = "drop file missing",
     .files = {{"tindrel.ctl", "BBSTYPE DOORSYS\r\n"}},
     .faketime = kFast,
     .key = "",
     .message = "ERROR: Cannot load DOOR.SYS: %D/DOOR.SYS: No such file or directory; have the BBS "
                "write it there, or name its directory with /P",
     .status = 66,
     .local = false},
    {.what = "settings file missing",
     .files = {{"tindrel.ctl", "BBSTYPE SYSOP\r\n"}},
     .faketime = kFast,
     .key = "k",
     .message = "ERROR! tindrel.cfg bad or missing: %D/tindrel.cfg: No such file or directory; "
                "`tindrel --init DIR` copies the example's",
     .status = 78,
     .local = true},
    {.what = "a number in tindrel.cfg that is none",
     .files = {{"tindrel.ctl", "BBSTYPE DOORSYS\r\n"},
               {"DOOR.SYS", local_door_sys("30")},
               {"tindrel.cfg",
                [] {
                  PageConfig c;
                  c.max_pages = "five";
                  return c.bytes();
                }()}},
     .faketime = kFast,
     .key = "k",
     .message = "ERROR! tindrel.cfg bad or missing: line 6 (the page limit) is not a number",
     .status = 78,
     .local = true},
    {.what = "FOSSIL driver without a line",
     .files = {{"tindrel.ctl", "BBSTYPE DOORSYS\r\n"},
               {"DOOR.SYS", remote_door_sys("COM2:")},
               {"tindrel.cfg", PageConfig{}.bytes()}},
     .faketime = kFast,
     .key = "",
     .message = "Fossil was not initialized properly: COM2's line cannot be opened "
                "(TINDREL_COM2=%D/no-line-2): No such file or directory; set TINDREL_COM2 to the "
                "caller's line",
     .status = 69,
     .local = false},
    {.what = "carrier lost",
     .files = {{"tindrel.ctl", "BBSTYPE DOORSYS\r\nINTERNAL\r\n"},
               {"DOOR.SYS", remote_door_sys("COM2:")},
               {"tindrel.cfg", PageConfig{}.bytes()}},
     .faketime = kFast,
     .key = "",
     .message = "Carrier Dropped, returning to BBS.",
     .status = 0,
     .local = false},
    {.what = "time used up",
     .files = {{"tindrel.ctl", "BBSTYPE DOORSYS\r\n"},
               {"DOOR.SYS", local_door_sys("1")},
               {"tindrel.cfg", PageConfig{}.bytes()}},
     .faketime = "@2026-03-07 09:05:00 x60",
     .key = "",
     .message = "(*** Time limit exceeded ***)",
     .status = 0,
     .local = true},
    // A file failure names the file as the door knows it, then where it is,
    // why it failed and what to do. A local call reaches the files (a
    // remote one without its line stops before them).
    {.what = "counter.dat that is no file",
     .files = {{"tindrel.ctl", "BBSTYPE DOORSYS\r\n"},
               {"DOOR.SYS", local_door_sys("30")},
               {"tindrel.cfg", PageConfig{}.bytes()},
               {"counter.dat/a-directory", ""}},
     .faketime = kFast,
     .key = "",
     .message = "Runtime error 5 at file open: counter.dat. %D/counter.dat: a directory, not a "
                "regular file; remove it.",
     .status = 5,
     .local = true},
};

// The message with %D standing for the door's directory.
std::string expected_message(const StopCase& c, const DoorDir& dir) {
  std::string m = c.message;
  for (auto at = m.find("%D"); at != std::string::npos; at = m.find("%D", at))
    m.replace(at, 2, dir.path());
  return m;
}

// The rows that a line of `length` characters fills when it ends just above
// the cursor, joined as it wrapped.
std::string shown_above_cursor(const PtySession& door, std::size_t length) {
  int rows = static_cast<int>((length + 79) / 80);
  int first = door.cursor().first - rows;
  std::string text;
  for (int r = first; r < first + rows; ++r) {
    std::string row = door.screen_row(r);
    if (r < first + rows - 1) row.resize(80, ' ');
    text += row;
  }
  return text;
}

bool blank_below(const PtySession& door, int row) {
  for (int r = row; r <= 25; ++r)
    if (!door.screen_row(r).empty()) return false;
  return true;
}

TEST(StopReportE2e, LastWordsStayOnTheConsoleWithTheirExitStatus) {
  for (const StopCase& c : kStopCases) {
    SCOPED_TRACE(c.what);
    DoorDir dir;
    for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
    PtySession door(dir.options({}, c.faketime));
    ASSERT_TRUE(door.started());
    const std::string message = expected_message(c, dir);
    if (*c.key != '\0') {
      // The report's first line; what follows its colon is on a line of its own.
      ASSERT_TRUE(door.wait_for_text(message.substr(0, message.find(": ")), 10s))
          << door.screen_text();
      door.send_keys(c.key);
    }
    auto status = door.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << door.screen_text();
    EXPECT_EQ(*status, c.status);
    door.pump(100ms);
    // The door's own screen is gone (cleared for the BBS); its last words
    // are what the terminal shows now, on its normal screen, in the
    // terminal's own colours.
    EXPECT_EQ(shown_above_cursor(door, message.size()), message) << door.screen_text();
    EXPECT_TRUE(blank_below(door, door.cursor().first)) << door.screen_text();
    CellColours first = door.colours(door.cursor().first - 1, 1);
    EXPECT_EQ(first.fore, -1);
    EXPECT_EQ(first.back, -1);
    EXPECT_EQ(door.screen_text().find("Current System Information"), std::string::npos);
    EXPECT_EQ(door.transcript().find("\x1b[?1049h"), std::string::npos);
  }
}

// No console: the same words, once, as a plain line on standard error (here
// the pty, where nothing else is drawn).
TEST(StopReportE2e, WithoutAConsoleTheWordsGoToStandardError) {
  for (const StopCase& c : kStopCases) {
    if (c.local) continue;  // no console, no key: nobody can type (below)
    SCOPED_TRACE(c.what);
    DoorDir dir;
    for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
    PtyOptions o = dir.options({}, c.faketime);
    set_env(o, "TINDREL_CONSOLE", "none");
    PtySession door(o);
    auto status = door.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << door.transcript();
    EXPECT_EQ(*status, c.status);
    door.pump(100ms);
    // The pty's own output processing turns the line's LF into CR LF.
    EXPECT_EQ(door.transcript(), expected_message(c, dir) + "\r\n");
  }
}

// A console of its own (a tmux window, another terminal) may be gone with
// the door: the words reach standard error as well, for whoever started it.
TEST(StopReportE2e, WithAConsoleOfItsOwnTheWordsAlsoGoToStandardError) {
  for (const StopCase& c : kStopCases) {
    if (c.local) continue;
    SCOPED_TRACE(c.what);
    int console = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(console, 0);
    ASSERT_EQ(::grantpt(console), 0);
    ASSERT_EQ(::unlockpt(console), 0);
    const std::string console_tty = ::ptsname(console);
    DoorDir dir;
    for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
    PtyOptions o = dir.options({}, c.faketime);
    set_env(o, "TINDREL_CONSOLE", console_tty);
    PtySession door(o);
    // The console's side is read as the door draws, so it never waits.
    std::string drawn;
    auto read_console = [&] {
      pollfd p{console, POLLIN, 0};
      while (::poll(&p, 1, 0) > 0) {
        char bytes[4096];
        ssize_t n = ::read(console, bytes, sizeof bytes);
        if (n <= 0) break;
        drawn.append(bytes, static_cast<std::size_t>(n));
      }
    };
    std::optional<int> status;
    for (int i = 0; i < 400 && !status; ++i) {
      read_console();
      status = door.wait_exit(50ms);
    }
    read_console();
    ::close(console);
    ASSERT_TRUE(status.has_value()) << door.transcript();
    EXPECT_EQ(*status, c.status);
    door.pump(100ms);
    EXPECT_EQ(door.transcript(), expected_message(c, dir) + "\r\n");
    EXPECT_NE(drawn.rfind(expected_message(c, dir)), std::string::npos) << drawn;
  }
}

// A value of any bytes is named in its report as glyphs: it can neither act
// on the sysop's terminal nor break the one line on standard error.
TEST(StopReportE2e, ControlBytesInARejectedValueReachNoTerminal) {
  DoorDir dir;
  dir.write("tindrel.ctl", std::string("BBSTYPE \x1b[2J\x07\x9b") + "x\r\n");
  PtyOptions o = dir.options({}, kFast);
  set_env(o, "TINDREL_CONSOLE", "none");
  PtySession door(o);
  EXPECT_EQ(door.wait_exit(20s), 78);
  door.pump(100ms);
  EXPECT_EQ(door.transcript(),
            "ERROR: Invalid parameter: BBSTYPE \"\xe2\x86\x90[2J\xe2\x80\xa2\xc2\xa2X\"\r\n");
}

}  // namespace

namespace {

// The door with no terminal at all, as a daemon or a cron job starts it:
// standard input /dev/null, standard output and error pipes of their own.
class DoorWithoutTerminal {
 public:
  explicit DoorWithoutTerminal(const PtyOptions& o) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string kv(*e);
      std::string key = kv.substr(0, kv.find('='));
      bool replaced = key.rfind("TINDREL_", 0) == 0;
      for (const auto& [k, v] : o.env) replaced = replaced || key == k;
      if (!replaced) env_strings.push_back(kv);
    }
    for (const auto& [k, v] : o.env) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = o.argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_addchdir_np(&fa, o.cwd.c_str());
    // A session of its own: no controlling terminal either.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    if (posix_spawn(&pid_, argv[0], &fa, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~DoorWithoutTerminal() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  // The exit status once both pipes are at their end and the door is gone;
  // nothing when it still runs after the timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (out_ >= 0 || err_ >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      if (poll(p, 2, static_cast<int>(left.count())) <= 0) continue;
      drain(p[0], out_, out_text_);
      drain(p[1], err_, err_text_);
    }
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }
  const std::string& standard_output() const { return out_text_; }
  const std::string& standard_error() const { return err_text_; }

 private:
  static void drain(const pollfd& p, int& fd, std::string& text) {
    if (fd < 0 || p.revents == 0) return;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
    } else {
      close(fd);
      fd = -1;
    }
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::string out_text_, err_text_;
  std::optional<int> status_;
};

struct NobodyCase {
  const char* what;
  const char* control;
  std::vector<std::string> args;
  bool with_files;  // a local DOOR.SYS and tindrel.cfg beside the control file
  const char* reason;
};

const NobodyCase kNobodyCases[] = {
    {.what = "Local Logon",
     .control = "BBSTYPE LOCAL\r\n",
     .args = {},
     .with_files = false,
     .reason = "and no caller's line (the Local Logon)"},
    {.what = "/L",
     .control = "BBSTYPE DOORSYS\r\n",
     .args = {"/L"},
     .with_files = false,
     .reason = "and no caller's line (the Local Logon)"},
    // Once a run that waited for ever for "a key" to a missing tindrel.cfg.
    {.what = "Sysop Fast Logon",
     .control = "BBSTYPE SYSOP\r\n",
     .args = {},
     .with_files = false,
     .reason = "and no caller's line (the Sysop Fast Logon)"},
    {.what = "/M",
     .control = "BBSTYPE DOORSYS\r\n",
     .args = {"/M"},
     .with_files = false,
     .reason = "and no caller's line (the maintenance run)"},
    {.what = "a local call in DOOR.SYS",
     .control = "BBSTYPE DOORSYS\r\n",
     .args = {},
     .with_files = true,
     .reason = "and no caller's line (the drop file says the call is local)"},
    {.what = "the help screen",
     .control = "BBSTYPE DOORSYS\r\n",
     .args = {"?"},
     .with_files = false,
     .reason = "for the help screen"},
};

void write_nobody_case(const DoorDir& dir, const NobodyCase& c) {
  dir.write("tindrel.ctl", c.control);
  if (c.with_files) {
    dir.write("DOOR.SYS", local_door_sys("30"));
    dir.write("tindrel.cfg", PageConfig{}.bytes());
  }
}

// No console, no caller's line: the door stops before anything waits, with
// its reason on standard error; whether the console is switched off or
// there is no terminal at all.
TEST(StopReportE2e, NobodyCanTypeStopsAtOnceAndSaysWhy) {
  for (const NobodyCase& c : kNobodyCases) {
    SCOPED_TRACE(c.what);
    {
      DoorDir dir;
      write_nobody_case(dir, c);
      PtyOptions o = dir.options(c.args);
      set_env(o, "TINDREL_CONSOLE", "none");
      PtySession door(o);
      EXPECT_EQ(door.wait_exit(10s), 69) << door.transcript();
      EXPECT_EQ(
          door.transcript(),
          std::string("Nobody can type: no console (TINDREL_CONSOLE=none) ") + c.reason + "\r\n");
      EXPECT_FALSE(dir.exists("counter.dat"));
    }
    {
      DoorDir dir;
      write_nobody_case(dir, c);
      DoorWithoutTerminal door(dir.options(c.args));
      EXPECT_EQ(door.wait_exit(10s), 69) << door.standard_error();
      EXPECT_EQ(door.standard_error(),
                std::string("Nobody can type: no console (TINDREL_CONSOLE unset, no console on "
                            "standard input) ") +
                    c.reason + "\n");
      EXPECT_EQ(door.standard_output(), "");
    }
  }
}

// A console that cannot be had is named once on standard error, and the door
// goes on without one.
TEST(StopReportE2e, ConsoleThatCannotBeOpenedIsNamedOnceAndTheDoorRunsWithoutIt) {
  struct Case {
    const char* what;
    std::string name;  // in the door's directory
    const char* why;
  };
  const Case kCases[] = {
      {"no such device", "tty99", "cannot be opened (No such file or directory)"},
      {"a directory", "adir", "cannot be opened (Is a directory)"},
      {"a plain file", "tindrel.cfg", "is not a terminal"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DoorDir dir;
    dir.write("tindrel.ctl", "BBSTYPE SYSOP\r\n");
    dir.write("tindrel.cfg", PageConfig{}.bytes());
    dir.write("adir/keep", "");
    const std::string console = dir.path_of(c.name);
    PtyOptions o = dir.options();
    set_env(o, "TINDREL_CONSOLE", console);
    DoorWithoutTerminal door(o);
    EXPECT_EQ(door.wait_exit(10s), 69) << door.standard_error();
    EXPECT_EQ(door.standard_error(), "tindrel: TINDREL_CONSOLE=" + console + " " + c.why +
                                         "; running without a console\n"
                                         "Nobody can type: no console (TINDREL_CONSOLE=" +
                                         console +
                                         ") and no caller's line (the Sysop Fast Logon)\n");
  }
}

// With a caller on the line the same door serves the whole page headless;
// the warning is all that standard error gets.
TEST(StopReportE2e, WithAnUnusableConsoleACallersPageStillRuns) {
  DoorDir dir;
  dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  dir.write("DOOR.SYS", remote_door_sys("COM2:"));
  dir.write("tindrel.cfg", PageConfig{}.bytes());
  dir.write_recording_player();
  int master = open_pty_master();
  ASSERT_GE(master, 0);
  PtyOptions o = dir.options();
  set_env(o, "TINDREL_COM2", ptsname(master));
  set_env(o, "TINDREL_CONSOLE", dir.path_of("tty99"));
  DoorWithoutTerminal door(o);
  CallerEnd caller(master);
  ASSERT_TRUE(caller.wait_for("Why would you like to chat", 10s)) << caller.received();
  caller.type("hello\r");
  ASSERT_TRUE(caller.wait_for("Press any key to go back", 15s)) << caller.received();
  caller.type("x");
  EXPECT_EQ(door.wait_exit(10s), 0) << door.standard_error();
  EXPECT_EQ(door.standard_error(), "tindrel: TINDREL_CONSOLE=" + dir.path_of("tty99") +
                                       " cannot be opened (No such file or directory); running "
                                       "without a console\n");
  EXPECT_EQ(dir.read("ext_chat.bat"), "@echo Blech > null\r\n");
}

// Whether the bytes up to `end` ever showed the text on a terminal, if only
// for a moment: fed as the session feeds them, cut before every ESC.
bool shown_in(const std::string& bytes, std::size_t end, const std::string& text) {
  TerminalScreen terminal(25, 80);
  std::size_t start = 0;
  for (std::size_t i = 1; i <= end; ++i) {
    if (i == end || bytes[i] == '\x1b') {
      terminal.feed(std::string_view(bytes).substr(start, i - start));
      for (int r = 1; r <= 25; ++r)
        if (terminal.row_text(r).find(text) != std::string::npos) return true;
      start = i;
    }
  }
  return false;
}

// The caller hangs up at the reason prompt of the door's own UART driver, a
// moment after the prompt or some time after: each time the lost carrier's
// words are drawn on the sysop's terminal before the door gives it back
// (its colours, cursor and shape reset), and they are its last line after.
TEST(StopReportE2e, LostCarriersWordsReachTheConsoleAtAnyMoment) {
  constexpr char kWords[] = "Carrier Dropped, returning to BBS.";
  constexpr char kHandBack[] = "\x1b[0m\x1b[0 q\x1b[?25h";
  for (int delay_ms : {0, 2, 5, 11, 23, 47, 95, 190, 380, 700}) {
    SCOPED_TRACE(delay_ms);
    DoorDir dir;
    dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\nINTERNAL\r\n");
    dir.write("DOOR.SYS", remote_door_sys("COM2:"));
    dir.write("tindrel.cfg", PageConfig{}.bytes());
    int master = open_pty_master();
    ASSERT_GE(master, 0);
    PtyOptions o = dir.options();
    set_env(o, "TINDREL_COM2", ptsname(master));
    PtySession door(o);
    CallerEnd caller(master);
    ASSERT_TRUE(caller.wait_for("Why would you like to chat", 10s)) << caller.received();
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    caller.hang_up();
    ASSERT_EQ(door.wait_exit(10s), 0) << door.screen_text();
    const std::string& out = door.transcript();
    std::size_t hand_back = out.rfind(kHandBack);
    ASSERT_NE(hand_back, std::string::npos);
    EXPECT_TRUE(shown_in(out, hand_back, kWords)) << "not drawn before the terminal was given back";
    EXPECT_EQ(shown_above_cursor(door, sizeof kWords - 1), kWords) << door.screen_text();
  }
}

}  // namespace
