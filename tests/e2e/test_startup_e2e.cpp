// The door's start-up end to end: the help request, the control file's
// errors, the sysop and local logons with the information screen, the first
// key wait with its status line, the sysop's keys at the chat-reason prompt,
// the time limit, signals, hostile control files and the tall screen. The
// real binary runs on a pty as the sysop's console, in a door directory of
// its own.
//
// The clock: libfaketime 0.9.10, preloaded with FAKETIME="@2026-03-07 09:05:00",
// starts the clock at that moment and lets it tick. A speed-up such as
// "@2026-03-07 09:05:00 x60" makes the wall clock run sixty times faster and
// shortens the door's pauses (clock_nanosleep) by the same factor, while its
// key tests keep their real length (the door reads the monotonic clock with
// the raw system call, past the faker). That is what the time-limit run
// needs: a minute of the caller's time passes in about a second.
// FAKETIME_DONT_RESET is not needed, as the clock is never re-read by a
// program the door starts.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pty_session.h"

// The cases below are tables laid out by hand, one case a row.
// clang-format off

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string door_binary() {
  const char* other = std::getenv("TINDREL_E2E_BINARY");
  return other != nullptr && *other != '\0' ? other : TINDREL_BINARY;
}

// DOS text lines: every line ends with CR LF.
std::string dos_lines(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (std::string_view l : lines) {
    s += l;
    s += "\r\n";
  }
  return s;
}

// A settings file with nine sounds (the drawn index is 1 to 9, so every
// draw names a file), paging at every hour and the log on.
const std::string kSettings = dos_lines({
    "./player",
    "9",
    "chime.wav", "chime.wav", "chime.wav", "chime.wav", "chime.wav",
    "chime.wav", "chime.wav", "chime.wav", "chime.wav",
    "3",
    "|12You have paged enough for now.",
    "|14Why would you like to chat with the sysop?",
    "|10Paging the sysop for you, please wait...",
    "11",
    "15",
    "11",
    "14",
    "|12The sysop is not at the keyboard.",
    "|07Press any key to return to the board.",
    "Y",
    "N",
    "0",
    "23",
    "|12Paging is closed now.",
    "echo answered",
});
constexpr std::string_view kHeading = "Why would you like to chat with the sysop?";
constexpr std::string_view kDoorName = "Your Door Name - Node 1";

// The sound player: it only notes how it was started.
const std::string kPlayer = "#!/bin/sh\necho \"$#:$1\" >> played.txt\n";

// A DOOR.SYS for a caller at the local console (port COM0:) with the given
// minutes on line 19.
std::string door_sys(std::string_view minutes) {
  std::vector<std::string> lines(20);
  lines[0] = "COM0:";
  lines[4] = "0";
  lines[9] = "jane roe";
  lines[14] = "10";
  lines[18] = minutes;
  lines[19] = "GR";
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// The settings a sysop's shell has, as they were before the door started.
void expect_terminal_given_back(const PtySession& door) {
  termios now = door.termios_now();
  termios before = door.termios_before();
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  EXPECT_EQ(now.c_cflag, before.c_cflag);
  EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
  EXPECT_NE(now.c_lflag & ICANON, 0u);
  EXPECT_NE(now.c_lflag & ECHO, 0u);
  // The cursor is shown again after the last picture.
  const std::string& t = door.transcript();
  std::size_t hide = t.rfind("\x1b[?25l");
  std::size_t show = t.rfind("\x1b[?25h");
  EXPECT_NE(show, std::string::npos);
  if (hide != std::string::npos) {
    EXPECT_GT(show, hide);
  }
}

void expect_raw(const termios& now) {
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
}

// C0 control bytes in the door's output other than those a terminal picture
// is made of: ESC for sequences, CR, LF and BS for moves, BEL for bells. DEL
// counts as well.
std::string stray_controls(const std::string& transcript) {
  std::string found;
  for (unsigned char c : transcript) {
    bool c0 = c < 0x20 || c == 0x7f;
    bool allowed = c == 0x1b || c == '\r' || c == '\n' || c == '\b' || c == '\a';
    if (c0 && !allowed) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X ", c);
      found += hex;
    }
  }
  return found;
}

class StartupE2e : public ::testing::Test {
 protected:
  StartupE2e() {
    char tmpl[] = "/tmp/tindrel-startup-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  ~StartupE2e() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string read_file(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // tindrel.cfg and its player, so the door reaches the chat-reason prompt.
  void write_page_setup() {
    write_file("tindrel.cfg", kSettings);
    write_file("player", kPlayer);
    ::chmod((dir_ + "/player").c_str(), 0755);
  }

  // Key tests of 50 us: the break-in wait lasts about a second, and a
  // status refresh may fall every 50 ms (an idle door sleeps through those
  // that would show the same text).
  PtyOptions options(std::vector<std::string> args = {},
                     std::vector<std::pair<std::string, std::string>> env = {}) {
    PtyOptions o;
    o.argv = {door_binary()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = dir_;
    o.env = {{"TINDREL_KEY_TEST_US", "50"}, {"TERM", "xterm"}};
    o.env.insert(o.env.end(), env.begin(), env.end());
    return o;
  }

  std::string dir_;
};

// Reads the door's output until the condition holds or the time is up.
bool wait_until(PtySession& door, const std::function<bool()>& done, PtySession::Millis timeout) {
  auto end = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= end) return false;
    door.pump(10ms);
  }
}

// The door's status line as it stands on the given terminal row.
bool status_row_shown(const PtySession& door, int row) {
  std::string r = door.screen_row(row);
  return r.size() >= 72 && r.compare(28, kDoorName.size(), kDoorName) == 0;
}

// The minutes the status line shows from column 70 ("119:58" gives 119).
int shown_minutes(const PtySession& door, int row) {
  std::string r = door.screen_row(row);
  if (r.size() < 70) return -1;
  return std::atoi(r.c_str() + 69);
}

// The screen row holding the text, or 0.
int row_with(const PtySession& door, std::string_view text, int rows = 25) {
  for (int r = 1; r <= rows; ++r)
    if (door.screen_row(r).find(text) != std::string::npos) return r;
  return 0;
}

// The chat-reason prompt is up when the heading is on the screen (on its
// own row 2 when the terminal shows the whole screen) and the key wait has
// drawn the status line.
bool at_reason_prompt(PtySession& door, bool whole_screen = true) {
  return wait_until(
      door,
      [&] {
        int heading = row_with(door, kHeading);
        return (whole_screen ? heading == 2 : heading != 0) && status_row_shown(door, 25);
      },
      10s);
}

// ---------------------------------------------------------------------------
// The help request.

class HelpRequestE2e : public StartupE2e, public ::testing::WithParamInterface<const char*> {};

TEST_P(HelpRequestE2e, ShowsTheHotKeyHelpAndEndsAfterAKey) {
  // No DOOR.SYS: the help request ends the door before any drop file is read.
  write_file("tindrel.ctl", dos_lines({"BBSTYPE DOORSYS"}));
  PtySession door(options({GetParam()}));
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(door.wait_for_text("- Any key to continue -", 10s)) << door.screen_text();
  door.pump(100ms);

  int title = row_with(door, "QuillStone Hot-Key Help Info");
  ASSERT_GT(title, 1) << door.screen_text();
  std::string across;
  for (int i = 0; i < 30; ++i) across += "─";
  EXPECT_EQ(door.screen_row(title - 1), "┌" + across + "┐");
  EXPECT_EQ(door.screen_row(title), "│ QuillStone Hot-Key Help Info │");
  EXPECT_EQ(door.screen_row(title + 1), "└" + across + "┘");
  EXPECT_EQ(door.screen_row(title + 3), "UP-ARR: Time limit + 2");
  EXPECT_EQ(door.screen_row(title + 4), "DN-ARR: Time limit - 2");
  EXPECT_EQ(door.screen_row(title + 5), "ALT-C:  Forced Chat");
  EXPECT_EQ(door.screen_row(title + 6), "ALT-D:  Drop To Dos");
  EXPECT_EQ(door.screen_row(title + 7), "ALT-H:  Help");
  EXPECT_EQ(door.screen_row(title + 8), "ALT-I:  System Info");
  EXPECT_EQ(door.screen_row(20), "- Any key to continue -");
  // Yellow box, light cyan keys, light grey labels, light green prompt: the
  // PC's 14, 11, 7 and 10 are the terminal's 11, 14, 7 and 10.
  EXPECT_EQ(door.colours(title, 3).fore, 11);
  EXPECT_EQ(door.colours(title + 3, 1).fore, 14);
  EXPECT_EQ(door.colours(title + 3, 9).fore, 7);
  EXPECT_EQ(door.colours(20, 3).fore, 10);
  EXPECT_EQ(door.screen_text().find("Cannot load DOOR.SYS"), std::string::npos);

  // It waits for the key.
  EXPECT_FALSE(door.wait_exit(300ms).has_value());
  expect_raw(door.termios_now());
  door.send_keys("x");
  auto code = door.wait_exit(10s);
  ASSERT_TRUE(code.has_value()) << door.screen_text();
  EXPECT_EQ(*code, 0);
  EXPECT_FALSE(door.killed_by_signal());
  expect_terminal_given_back(door);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/ext_chat.bat"));
}

INSTANTIATE_TEST_SUITE_P(QuestionMarkAndSlashQuestionMark, HelpRequestE2e,
                         ::testing::Values("?", "/?"));

// ---------------------------------------------------------------------------
// The control file's error.

TEST_F(StartupE2e, MissingControlFileRingsTwiceAroundTheErrorAndEndsAfterItsPause) {
  auto start = Clock::now();
  PtySession door(options());
  ASSERT_TRUE(door.started());
  constexpr std::string_view kError = "ERROR: Configuration file, tindrel.ctl, is missing!";
  EXPECT_TRUE(door.wait_for_text(kError, 10s)) << door.screen_text();
  auto code = door.wait_exit(10s);
  auto lasted = Clock::now() - start;
  ASSERT_TRUE(code.has_value()) << door.screen_text();
  EXPECT_EQ(*code, 78) << "the control file is missing";
  EXPECT_FALSE(door.killed_by_signal());
  // The 2000 ms pause after the report.
  EXPECT_GE(lasted, 1500ms);
  expect_terminal_given_back(door);

  // Two bells, the line, two bells: in the terminal's byte stream the first
  // pair comes before the text and the second pair after it.
  const std::string& t = door.transcript();
  std::size_t text = t.find(kError);
  ASSERT_NE(text, std::string::npos);
  std::string before = t.substr(0, text);
  std::string after = t.substr(text + kError.size());
  auto bells = [](const std::string& s) { return std::count(s.begin(), s.end(), '\a'); };
  EXPECT_EQ(bells(before), 2) << "bells before the report: " << bells(before);
  EXPECT_EQ(bells(after), 2) << "bells after the report: " << bells(after);
}

// ---------------------------------------------------------------------------
// The sysop's fast logon and the start of the page.

TEST_F(StartupE2e, SysopLogonShowsTheInformationAndReachesThePromptWithItsStatusLine) {
  write_file("tindrel.ctl", dos_lines({"BBSTYPE SYSOP", "SYSOPFIRST john", "SYSOPLAST doe"}));
  write_page_setup();
  PtySession door(options());
  ASSERT_TRUE(door.started());
  EXPECT_TRUE(door.wait_for_text("│        Sysop Fast Logon       │", 10s)) << door.screen_text();
  EXPECT_TRUE(door.wait_for_text("Assuming user name of : JOHN DOE", 10s)) << door.screen_text();
  EXPECT_TRUE(door.wait_for_text("│ Current System Information │", 10s)) << door.screen_text();
  EXPECT_TRUE(door.wait_for_text("       Local: TRUE", 10s)) << door.screen_text();
  EXPECT_TRUE(door.wait_for_text("   Time left: 120", 10s)) << door.screen_text();
  EXPECT_TRUE(door.wait_for_text("        User: JOHN DOE", 10s)) << door.screen_text();
  EXPECT_TRUE(door.wait_for_text("Software....: Sysop", 10s)) << door.screen_text();
  EXPECT_TRUE(door.wait_for_text("Drop file...: n/a", 10s)) << door.screen_text();

  ASSERT_TRUE(at_reason_prompt(door)) << door.screen_text();
  std::string status = door.screen_row(25);
  EXPECT_EQ(status.substr(0, 9), "JOHN DOE ") << status;
  EXPECT_EQ(status.substr(28, kDoorName.size()), kDoorName) << status;
  // MAXTIME unset: the sysop gets 120 minutes, shown as one less.
  EXPECT_EQ(status.substr(69, 4), "119:") << status;
  // STATFORE and STATBACK unset: black on light grey.
  EXPECT_EQ(door.colours(25, 1).fore, 0);
  EXPECT_EQ(door.colours(25, 1).back, 7);
  EXPECT_EQ(door.screen_row(3).substr(0, 1), ":");
  expect_raw(door.termios_now());

  door.send_keys("need a hand\r");
  ASSERT_TRUE(door.wait_for_text("Chat Reason is - need a hand", 10s)) << door.screen_text();
  EXPECT_TRUE(door.wait_for_text("User Online is - JOHN DOE", 10s)) << door.screen_text();
  ASSERT_TRUE(door.wait_for_text("Break into Chat? ", 10s)) << door.screen_text();
  door.send_keys(" ");  // the sysop answers
  auto code = door.wait_exit(10s);
  ASSERT_TRUE(code.has_value()) << door.screen_text();
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(read_file("played.txt"), "1:chime.wav\n");
  EXPECT_EQ(read_file("ext_chat.bat"), "echo answered\r\n");
  expect_terminal_given_back(door);
}

TEST_F(StartupE2e, LocalLogonAsksTheNameAndRunsTheWordsAfterTheFirstTogether) {
  write_file("tindrel.ctl", dos_lines({"BBSTYPE DOORSYS", "SYSOPFIRST Rita", "SYSOPLAST Mendez"}));
  write_page_setup();
  // /L wins over the control file's BBSTYPE: no DOOR.SYS is looked for.
  PtySession door(options({"/L"}));
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(door.wait_for_text("│          Local Logon          │", 10s)) << door.screen_text();
  ASSERT_TRUE(door.wait_for_text("Please enter your name below (or leave blank for Rita Mendez):", 10s))
      << door.screen_text();
  ASSERT_TRUE(wait_until(door, [&] { return row_with(door, ">") != 0; }, 5s)) << door.screen_text();
  door.send_keys("mary ann smith\r");
  EXPECT_TRUE(door.wait_for_text(">mary ann smith", 5s)) << door.screen_text();
  EXPECT_TRUE(door.wait_for_text("        User: MARY ANNSMITH", 10s)) << door.screen_text();
  ASSERT_TRUE(at_reason_prompt(door)) << door.screen_text();
  std::string status = door.screen_row(25);
  EXPECT_EQ(status.substr(0, 14), "MARY ANNSMITH ") << status;
  EXPECT_EQ(status.substr(69, 4), "119:") << status;
  door.kill(SIGTERM);
  ASSERT_TRUE(door.wait_exit(10s).has_value());
}

// ---------------------------------------------------------------------------
// Time, the sysop's keys and signals at the chat-reason prompt.

TEST_F(StartupE2e, TimeLimitEndsTheDoorWhileItWaitsForTheReason) {
  write_file("tindrel.ctl", dos_lines({"BBSTYPE DOORSYS"}));
  write_file("DOOR.SYS", door_sys("1"));
  write_page_setup();
  PtySession door(options({}, {{"LD_PRELOAD", TINDREL_FAKETIME_LIB},
                              {"FAKETIME", "@2026-03-07 09:05:00 x60"}}));
  ASSERT_TRUE(door.started());
  EXPECT_TRUE(door.wait_for_text("Opening \"DOOR.SYS\".", 10s)) << door.screen_text();
  EXPECT_TRUE(door.wait_for_text("   Time left: 1", 10s)) << door.screen_text();
  ASSERT_TRUE(at_reason_prompt(door)) << door.screen_text();
  EXPECT_EQ(door.screen_row(25).substr(69, 2), "0:") << door.screen_row(25);
  // One minute of the caller's time passes in about a second.
  auto code = door.wait_exit(20s);
  ASSERT_TRUE(code.has_value()) << door.screen_text();
  EXPECT_EQ(*code, 0);
  EXPECT_FALSE(door.killed_by_signal());
  // Said where the cursor stands after the time on the status row, so the
  // line wraps and scrolls the whole screen, just before the end clears it.
  EXPECT_TRUE(door.wait_for_text("Time limit exceeded ***)", 0ms));
  // The reason was never given: no page happened.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/played.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/ext_chat.bat"));
  expect_terminal_given_back(door);
}

TEST_F(StartupE2e, AltHAtThePromptShowsTheHelpThenTheScreenComesBackAndTypingGoesOn) {
  write_file("tindrel.ctl", dos_lines({"BBSTYPE SYSOP"}));
  write_page_setup();
  PtySession door(options());
  ASSERT_TRUE(at_reason_prompt(door)) << door.screen_text();
  door.send_keys("ab");
  ASSERT_TRUE(door.wait_for_text(":ab", 5s)) << door.screen_text();
  door.mark();
  door.send_keys("\x1bh");
  ASSERT_TRUE(door.wait_for_text("- Any key to continue -", 5s)) << door.screen_text();
  EXPECT_EQ(row_with(door, kHeading), 0) << door.screen_text();
  // The key that ends the help is not passed on to the prompt.
  door.send_keys("x");
  ASSERT_TRUE(wait_until(door, [&] { return row_with(door, kHeading) == 2; }, 5s))
      << door.screen_text();
  EXPECT_EQ(row_with(door, "- Any key to continue -"), 0) << door.screen_text();
  // The screen as it was saved: the reason so far and, below it, the notice
  // the caller was given before the help came up.
  EXPECT_NE(row_with(door, ":ab"), 0) << door.screen_text();
  EXPECT_GT(row_with(door, "Sysop using system, please stand-by...."), row_with(door, ":ab"))
      << door.screen_text();
  door.send_keys("cd\r");
  EXPECT_TRUE(door.wait_for_text("Chat Reason is - abcd", 10s)) << door.screen_text();
  door.kill(SIGTERM);
  ASSERT_TRUE(door.wait_exit(10s).has_value());
}

TEST_F(StartupE2e, UpArrowThreeTimesAddsSixMinutesAtTheNextRefresh) {
  write_file("tindrel.ctl", dos_lines({"BBSTYPE SYSOP"}));
  write_page_setup();
  PtySession door(options());
  ASSERT_TRUE(at_reason_prompt(door)) << door.screen_text();
  ASSERT_EQ(shown_minutes(door, 25), 119) << door.screen_row(25);
  door.send_keys("\x1b[A\x1b[A\x1b[A");
  EXPECT_TRUE(wait_until(door, [&] { return shown_minutes(door, 25) == 125; }, 5s))
      << door.screen_row(25);
  // The arrows deliver nothing to the prompt.
  door.send_keys("\r");
  ASSERT_TRUE(door.wait_for_text("Chat Reason is -", 10s)) << door.screen_text();
  int summary = row_with(door, "Chat Reason is -");
  ASSERT_NE(summary, 0) << door.screen_text();
  EXPECT_EQ(door.screen_row(summary), "Chat Reason is -");
  door.kill(SIGTERM);
  ASSERT_TRUE(door.wait_exit(10s).has_value());
}

class SignalAtPromptE2e : public StartupE2e, public ::testing::WithParamInterface<int> {};

TEST_P(SignalAtPromptE2e, EndsThroughTheExitProceduresAndGivesTheTerminalBack) {
  write_file("tindrel.ctl", dos_lines({"BBSTYPE SYSOP"}));
  write_page_setup();
  PtySession door(options());
  ASSERT_TRUE(at_reason_prompt(door)) << door.screen_text();
  expect_raw(door.termios_now());
  door.kill(GetParam());
  auto code = door.wait_exit(10s);
  ASSERT_TRUE(code.has_value()) << door.screen_text();
  EXPECT_FALSE(door.killed_by_signal());
  EXPECT_EQ(*code, 128 + GetParam());
  expect_terminal_given_back(door);
}

INSTANTIATE_TEST_SUITE_P(TermHupInt, SignalAtPromptE2e, ::testing::Values(SIGTERM, SIGHUP, SIGINT));

// ---------------------------------------------------------------------------
// Hostile control files.

struct BadControlFile {
  const char* name;
  std::string bytes;
  // Any of these on the screen shows the door got on with it.
  std::vector<std::string> reached;
};

std::string random_bytes(std::size_t n) {
  std::mt19937 gen(20260307);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

const std::vector<std::string> kAnyStart = {"Please enter your name below", "Assuming user name of",
                                            std::string(kHeading), "ERROR: "};

std::vector<BadControlFile> bad_control_files() {
  return {
      {"RandomBinary", random_bytes(4096), kAnyStart},
      {"ControlBytesInTheSysopsName",
       dos_lines({"BBSTYPE SYSOP", "SYSOPFIRST \x01\x02\x03\x1b[2J\x0e\x0f\x7f\x9b",
                  std::string("SYSOPLAST \x10\x1b\x05", 13)}),
       {"Assuming user name of : ☺☻♥←[2J♫☼⌂¢ ►←♣"}},
      {"NulBytes", std::string(300, '\0') + "\r\n" + std::string("BBSTYPE\0SYSOP\r\n", 15) +
                       std::string("SYSOPFIRST a\0b\r\nBBSTYPE SYSOP\r\n", 31),
       {"Assuming user name of : A B MARLU"}},
      {"TenThousandCharacterLine",
       "SYSOPFIRST " + std::string(10000, 'q') + "\r\nBBSTYPE SYSOP\r\n",
       {"Assuming user name of : " + std::string(30, 'Q') + " MARLU"}},
      {"NoLineEnd", "BBSTYPE SYSOP", {"Assuming user name of : ZENTO MARLU"}},
      {"DataEndsAtCtrlZ", "BBSTYPE SYSOP\r\n\x1a" "BBSTYPE WWIV\r\n", {"Assuming user name of : ZENTO MARLU"}},
  };
}

void PrintTo(const BadControlFile& bad, std::ostream* os) { *os << bad.name; }

class BadControlFileE2e : public StartupE2e, public ::testing::WithParamInterface<BadControlFile> {};

TEST_P(BadControlFileE2e, RunsOrReportsButNeverCrashesHangsOrLeaksBytes) {
  const BadControlFile& bad = GetParam();
  write_file("tindrel.ctl", bad.bytes);
  write_page_setup();
  PtySession door(options());
  ASSERT_TRUE(door.started());
  bool reached = wait_until(door, [&] {
    for (const std::string& r : bad.reached)
      if (door.wait_for_text(r, 0ms)) return true;
    return false;
  }, 10s);
  EXPECT_TRUE(reached) << door.screen_text();
  // A door at a prompt is ended by the sysop's terminal going away.
  if (!door.wait_exit(200ms).has_value()) door.kill(SIGHUP);
  auto code = door.wait_exit(10s);
  ASSERT_TRUE(code.has_value()) << "hung: " << door.screen_text();
  EXPECT_FALSE(door.killed_by_signal()) << "signal " << (*code - 128);
  EXPECT_TRUE(*code == 0 || *code == 128 + SIGHUP) << *code;
  EXPECT_EQ(stray_controls(door.transcript()), "");
  expect_terminal_given_back(door);
}

INSTANTIATE_TEST_SUITE_P(Files, BadControlFileE2e, ::testing::ValuesIn(bad_control_files()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The tall screen on a terminal of 25 rows.

class TallScreenE2e : public StartupE2e, public ::testing::WithParamInterface<const char*> {};

TEST_P(TallScreenE2e, StatusLineStaysOnTheTerminalsBottomRowAndTheEndRestores) {
  write_file("tindrel.ctl", dos_lines({"BBSTYPE SYSOP", "43LINE"}));
  write_page_setup();
  PtySession door(options({}, {{"TINDREL_VIDEO", GetParam()}}));
  // The rows above the status line show the part of the taller screen
  // around the cursor, which stands in the input bar.
  ASSERT_TRUE(at_reason_prompt(door, false)) << door.screen_text();
  std::string status = door.screen_row(25);
  EXPECT_EQ(status.substr(0, 12), "ZENTO MARLU ") << status;
  EXPECT_EQ(status.substr(69, 4), "119:") << status;
  int heading = row_with(door, kHeading);
  ASSERT_LT(heading, 24) << door.screen_text();
  EXPECT_EQ(door.screen_row(heading + 1).substr(0, 1), ":") << door.screen_text();
  EXPECT_EQ(door.cursor().first, heading + 1);

  door.send_keys("tall\r");
  ASSERT_TRUE(door.wait_for_text("Break into Chat? ", 10s)) << door.screen_text();
  // On the tall screen nothing scrolls: the summary stays on its rows.
  EXPECT_TRUE(door.wait_for_text("Chat Reason is - tall", 5s)) << door.screen_text();
  EXPECT_TRUE(status_row_shown(door, 25)) << door.screen_text();
  door.send_keys(" ");
  auto code = door.wait_exit(10s);
  ASSERT_TRUE(code.has_value()) << door.screen_text();
  EXPECT_EQ(*code, 0);
  expect_terminal_given_back(door);
  // Back in the 25-row mode, cleared: the status line is gone from the bottom row.
  EXPECT_FALSE(status_row_shown(door, 25)) << door.screen_text();
}

INSTANTIATE_TEST_SUITE_P(EgaAndVga, TallScreenE2e, ::testing::Values("ega", "vga"));

}  // namespace
