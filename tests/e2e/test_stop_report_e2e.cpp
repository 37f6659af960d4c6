// The door's last words: every message that ends it is still on the
// sysop's terminal after the door has given it back, below the cleared
// screen, and the exit status tells a door that could not do its job from
// one that did. With no console the words go to standard error, one line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "door_dir.h"
#include "pty_session.h"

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
};

const char kFast[] = "@2026-03-07 09:05:00 x10";

// clang-format off
const StopCase kStopCases[] = {
    {"control file missing", {}, kFast, "",
     "ERROR: Configuration file, tindrel.ctl, is missing!", 78},
    {"BBSTYPE not known", {{"tindrel.ctl", "BBSTYPE qbbs\r\n"}}, kFast, "",
     "ERROR: Invalid parameter: BBSTYPE \"QBBS\"", 78},
    {"STATUS not ON or OFF", {{"tindrel.ctl", "STATUS MAYBE\r\n"}}, kFast, "",
     "ERROR: Invalid parameter: STATUS \"MAYBE\"", 78},
    {"drop file missing", {{"tindrel.ctl", "BBSTYPE DOORSYS\r\n"}}, kFast, "",
     "ERROR: Cannot load DOOR.SYS", 66},
    {"settings file missing", {{"tindrel.ctl", "BBSTYPE SYSOP\r\n"}}, kFast, "k",
     "ERROR! tindrel.cfg bad or missing", 78},
    {"FOSSIL driver without a line",
     {{"tindrel.ctl", "BBSTYPE DOORSYS\r\n"}, {"DOOR.SYS", remote_door_sys("COM2:")},
      {"tindrel.cfg", PageConfig{}.bytes()}}, kFast, "",
     "Fossil was not initialized properly: COM2's line cannot be opened (TINDREL_COM2=%D/no-line-2)", 69},
    {"carrier lost",
     {{"tindrel.ctl", "BBSTYPE DOORSYS\r\nINTERNAL\r\n"}, {"DOOR.SYS", remote_door_sys("COM2:")},
      {"tindrel.cfg", PageConfig{}.bytes()}}, kFast, "",
     "Carrier Dropped, returning to BBS.", 0},
    {"time used up",
     {{"tindrel.ctl", "BBSTYPE DOORSYS\r\n"}, {"DOOR.SYS", local_door_sys("1")},
      {"tindrel.cfg", PageConfig{}.bytes()}}, "@2026-03-07 09:05:00 x60", "",
     "(*** Time limit exceeded ***)", 0},
};
// clang-format on

// The message with %D standing for the door's directory.
std::string expected_message(const StopCase& c, const DoorDir& dir) {
  std::string m = c.message;
  if (auto at = m.find("%D"); at != std::string::npos) m.replace(at, 2, dir.path());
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
      ASSERT_TRUE(door.wait_for_text(message, 10s)) << door.screen_text();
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
    if (*c.key != '\0') continue;  // no console, no key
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
