// Whole pages through the real door on a pty, the sysop at its console: the
// rules, the paging screen, the break-in wait, and what the BBS finds
// afterwards in ext_chat.bat, tindrel.log and counter.dat, byte for byte.
// The clock is fixed with libfaketime so the log entry is known exactly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "door_dir.h"
#include "pty_session.h"

namespace {

using namespace std::chrono_literals;

// The sysop pages as the caller: JO DOE, local, no drop file.
constexpr const char* kSysopLogon = "BBSTYPE SYSOP\r\nSYSOPFIRST Jo\r\nSYSOPLAST Doe\r\n";
constexpr const char* kMorning = "@2026-03-07 09:05:00";
constexpr const char* kNoChatLine = "@echo Blech > null\r\n";

std::string log_entry(const std::string& when, const std::string& user, const std::string& reason) {
  return "\r\n" + when + "\r\nUser Online was - " + user + "\r\nChat Reason was - " + reason +
         "\r\n---\r\n \r\n";
}

// A message as the caller sees it: the colour codes taken out.
std::string shown(const std::string& coded) {
  return std::regex_replace(coded, std::regex(R"(\|[0-9 ]{2})"), "");
}

// The DOOR.SYS fixture with the caller at the local console (port 0):
// ANNE MARIELOWELL.
std::string local_door_sys() {
  std::string bytes = fixture_bytes("door_sys_52_lines_crlf.txt");
  return bytes.empty() ? bytes : "COM0:" + bytes.substr(bytes.find("\r\n"));
}

class PageE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    dir_.write("tindrel.ctl", kSysopLogon);
    dir_.write_recording_player();
  }

  // Waits for the end and gives the exit code, -1 when the door is still running.
  static int finish(PtySession& door) {
    auto code = door.wait_exit(15s);
    return code ? *code : -1;
  }

  // Types the chat reason once the input bar is there.
  void type_reason(PtySession& door, const std::string& reason) {
    ASSERT_TRUE(door.wait_for_text(shown(config_.heading_message), 10s)) << door.screen_text();
    ASSERT_TRUE(door.wait_for_text(":\u2588\u2588\u2588", 5s)) << door.screen_text();
    door.send_keys(reason + "\r");
  }

  PageConfig config_;
  DoorDir dir_;
};

TEST_F(PageE2e, SysopKeyDuringTheDotsStartsTheChat) {
  dir_.write("tindrel.cfg", config_.bytes());
  // 500 us per key test: ten seconds of dots, time enough to answer.
  PtySession door(dir_.options({}, kMorning, "500"));
  type_reason(door, "need help");
  ASSERT_TRUE(door.wait_for_text("Chat Reason is - need help", 5s)) << door.screen_text();
  ASSERT_TRUE(door.wait_for_text("Break into Chat?  . ", 10s)) << door.screen_text();
  door.send_keys("y");
  ASSERT_EQ(finish(door), 0) << door.screen_text();

  EXPECT_FALSE(door.wait_for_text(shown(config_.not_available_message), 0ms));
  EXPECT_FALSE(door.wait_for_text(shown(config_.press_key_message), 0ms));
  EXPECT_EQ(dir_.read("ext_chat.bat"), config_.chat_command + "\r\n");
  EXPECT_EQ(dir_.read("tindrel.log"), log_entry("3/7/2026 at 9:5", "JO DOE", "need help"));
  // The first page after counter.dat is made counts as the second.
  ASSERT_EQ(dir_.read("counter.dat").value_or("").size(), kCounterRecordSize);
  EXPECT_EQ(parse_counter(dir_.read("counter.dat")), (CounterRecord{2, "JO", "DOE"}));
  // Indexes 1 to 9 with three sounds: a listed name, or no argument at all.
  std::vector<std::string> played = dir_.played();
  ASSERT_EQ(played.size(), 1u);
  const std::vector<std::string> allowed = {"1:chime.wav", "1:bell.wav", "1:beep.wav", "0:"};
  EXPECT_NE(std::find(allowed.begin(), allowed.end(), played[0]), allowed.end()) << played[0];
}

TEST_F(PageE2e, NoAnswerShowsTwentyDotsAndWaitsForAKey) {
  config_.sound_files.clear();  // every index is above the count: no argument
  dir_.write("tindrel.cfg", config_.bytes());
  PtySession door(dir_.options({}, kMorning));
  type_reason(door, "");  // an empty reason is a reason too
  ASSERT_TRUE(door.wait_for_text(shown(config_.not_available_message), 10s)) << door.screen_text();
  ASSERT_TRUE(door.wait_for_text(shown(config_.press_key_message), 5s)) << door.screen_text();
  door.pump(200ms);

  std::string screen = door.screen_text();
  EXPECT_NE(screen.find("Break into Chat?  .  . "), std::string::npos) << screen;
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '.'), 20) << screen;
  EXPECT_NE(screen.find("\nChat Reason is -\n"), std::string::npos) << screen;
  // The page is over for the BBS before the caller's last key: a caller
  // who leaves here is told nobody answered, and the page is logged.
  EXPECT_EQ(dir_.read("ext_chat.bat"), kNoChatLine);
  EXPECT_EQ(dir_.read("tindrel.log"), log_entry("3/7/2026 at 9:5", "JO DOE", ""));
  EXPECT_FALSE(door.wait_exit(0ms).has_value());

  door.send_keys("q");
  ASSERT_EQ(finish(door), 0) << door.screen_text();
  EXPECT_EQ(dir_.read("ext_chat.bat"), kNoChatLine);
  EXPECT_EQ(dir_.read("tindrel.log"), log_entry("3/7/2026 at 9:5", "JO DOE", ""));
  EXPECT_EQ(parse_counter(dir_.read("counter.dat")), (CounterRecord{2, "JO", "DOE"}));
  EXPECT_EQ(dir_.played(), std::vector<std::string>{"0:"});
}

// A name a caller gave the BBS reaches the sysop's files and console
// without its controls: once "EVE ESC]2;PWNED BEL ESC[2J" was logged as it
// came, and `cat tindrel.log` set the sysop's title and cleared the screen.
// A record counter.dat held from before still counts the same caller.
TEST_F(PageE2e, AHostileNameFromTheDropFileIsWrittenPrintable) {
  const std::string hostile = "Eve\x1b]2;PWNED\x07\x1b[2J";
  const std::string printable = "EVE.]2;PWNED..[2J";
  std::string drop = local_door_sys();
  ASSERT_FALSE(drop.empty());
  std::size_t at = 0;
  for (int line = 1; line < 10; ++line) at = drop.find("\r\n", at) + 2;
  drop.replace(at, drop.find("\r\n", at) - at, hostile);
  dir_.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  dir_.write("door.sys", drop);
  dir_.write("counter.dat", counter_record(1, "EVE\x1b]2;PWNED\x07\x1b[2J", ""));
  config_.sound_files.clear();
  dir_.write("tindrel.cfg", config_.bytes());
  PtySession door(dir_.options({}, kMorning));
  type_reason(door, "hi");
  ASSERT_TRUE(door.wait_for_text("User Online is - " + printable, 10s)) << door.screen_text();
  ASSERT_TRUE(door.wait_for_text(shown(config_.press_key_message), 10s)) << door.screen_text();
  door.send_keys("q");
  ASSERT_EQ(finish(door), 0) << door.screen_text();

  EXPECT_EQ(dir_.read("tindrel.log"), log_entry("3/7/2026 at 9:5", printable + " ", "hi"));
  EXPECT_EQ(parse_counter(dir_.read("counter.dat")), (CounterRecord{2, printable, ""}));
  for (const char* file : {"tindrel.log", "counter.dat", "ext_chat.bat"}) {
    std::string bytes = dir_.read(file).value_or("");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      auto c = static_cast<unsigned char>(bytes[i]);
      bool line_end = c == '\r' || c == '\n';
      bool slot_zeros = std::string(file) == "counter.dat" && c == 0;  // lengths and padding
      bool count_or_length = std::string(file) == "counter.dat" && (i < 3 || i == 258);
      EXPECT_TRUE(c >= 32 ? c != 127 : line_end || slot_zeros || count_or_length)
          << file << " byte " << i << " is " << int(c);
    }
  }
}

// Under a umask that takes nothing away, what the door makes is still not
// writable by others (ext_chat.bat is a batch file the BBS runs); a file
// that was there keeps the mode the sysop gave it.
TEST_F(PageE2e, FilesTheDoorMakesAreNotWritableByOthers) {
  dir_.write("tindrel.cfg", config_.bytes());
  dir_.write("tindrel.log", "");
  ASSERT_EQ(::chmod(dir_.path_of("tindrel.log").c_str(), 0660), 0);
  mode_t before = ::umask(0);
  PtySession door(dir_.options({}, kMorning, "500"));
  ::umask(before);
  type_reason(door, "modes");
  ASSERT_TRUE(door.wait_for_text("Break into Chat?  . ", 10s)) << door.screen_text();
  door.send_keys("y");
  ASSERT_EQ(finish(door), 0) << door.screen_text();
  for (auto [file, mode] : {std::pair{"ext_chat.bat", 0644u}, std::pair{"counter.dat", 0644u},
                            std::pair{"tindrel.log", 0660u}}) {
    struct stat st;
    ASSERT_EQ(::stat(dir_.path_of(file).c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 07777, mode) << file;
  }
}

TEST_F(PageE2e, ClosedHoursRefuseThePageButCountIt) {
  config_.hours_switch = "Y";
  dir_.write("tindrel.cfg", config_.bytes());
  dir_.write("ext_chat.bat", "chat from an earlier page\r\n");
  dir_.write("counter.dat", counter_record(3, "JO", "DOE"));
  PtySession door(dir_.options({}, "@2026-03-07 09:00:00"));
  ASSERT_TRUE(door.wait_for_text(shown(config_.closed_hours_message), 10s)) << door.screen_text();
  door.pump(200ms);
  EXPECT_FALSE(door.wait_exit(0ms).has_value()) << "ended before the key";
  door.send_keys("k");
  ASSERT_EQ(finish(door), 0) << door.screen_text();

  EXPECT_FALSE(door.wait_for_text(shown(config_.heading_message), 0ms));
  EXPECT_FALSE(dir_.exists("tindrel.log"));
  EXPECT_EQ(dir_.read("ext_chat.bat"), "chat from an earlier page\r\n");
  EXPECT_EQ(parse_counter(dir_.read("counter.dat")), (CounterRecord{4, "JO", "DOE"}));
  EXPECT_TRUE(dir_.played().empty());
}

// The window 18 to 8 spans midnight; whole hours count, minutes do not.
TEST_F(PageE2e, PagingHoursFollowTheClock) {
  config_.hours_switch = "Y";
  dir_.write("tindrel.cfg", config_.bytes());
  struct Case {
    const char* clock;
    bool refused;
  };
  const Case cases[] = {
      {"@2026-03-07 08:59:00", false},
      {"@2026-03-07 17:59:00", true},
      {"@2026-03-07 18:00:00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    PtySession door(dir_.options({}, c.clock));
    ASSERT_TRUE(door.wait_for_text(
        c.refused ? shown(config_.closed_hours_message) : shown(config_.heading_message), 10s))
        << door.screen_text();
    door.kill(SIGTERM);
    finish(door);
  }
}

TEST_F(PageE2e, TooManyPagesInARowAreRefusedAfterCounting) {
  // A local caller from DOOR.SYS this time.
  dir_.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  dir_.write("door.sys", local_door_sys());
  config_.max_pages = "1";
  dir_.write("tindrel.cfg", config_.bytes());
  PtySession door(dir_.options({}, kMorning));
  ASSERT_TRUE(door.wait_for_text(shown(config_.too_many_message), 10s)) << door.screen_text();
  ASSERT_TRUE(door.wait_for_text(shown(config_.press_key_message), 5s)) << door.screen_text();
  door.pump(200ms);
  EXPECT_FALSE(door.wait_exit(0ms).has_value()) << "ended before the key";
  door.send_keys("k");
  ASSERT_EQ(finish(door), 0) << door.screen_text();

  EXPECT_FALSE(door.wait_for_text(shown(config_.heading_message), 0ms));
  EXPECT_EQ(parse_counter(dir_.read("counter.dat")), (CounterRecord{2, "ANNE", "MARIELOWELL"}));
  EXPECT_FALSE(dir_.exists("tindrel.log"));
  EXPECT_FALSE(dir_.exists("ext_chat.bat"));
  EXPECT_TRUE(dir_.played().empty());
}

// Only a capital N as the first character turns the log off.
TEST_F(PageE2e, LogSwitchDecidesWhetherThePageIsLogged) {
  config_.sound_files = {"s1.wav", "s2.wav", "s3.wav", "s4.wav", "s5.wav",
                         "s6.wav", "s7.wav", "s8.wav", "s9.wav"};
  struct Case {
    const char* log_switch;
    bool logged;
  };
  const Case cases[] = {{"N", false}, {"No", false}, {"n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log_switch);
    DoorDir dir;
    dir.write("tindrel.ctl", kSysopLogon);
    dir.write_recording_player();
    config_.log_switch = c.log_switch;
    dir.write("tindrel.cfg", config_.bytes());
    PtySession door(dir.options({}, kMorning));
    ASSERT_TRUE(door.wait_for_text(shown(config_.heading_message), 10s)) << door.screen_text();
    ASSERT_TRUE(door.wait_for_text(":\u2588\u2588\u2588", 5s)) << door.screen_text();
    door.send_keys("hi\r");
    ASSERT_TRUE(door.wait_for_text(shown(config_.press_key_message), 10s)) << door.screen_text();
    door.send_keys("k");
    ASSERT_EQ(finish(door), 0) << door.screen_text();

    EXPECT_EQ(dir.read("ext_chat.bat"), kNoChatLine);
    if (c.logged)
      EXPECT_EQ(dir.read("tindrel.log"), log_entry("3/7/2026 at 9:5", "JO DOE", "hi"));
    else
      EXPECT_FALSE(dir.exists("tindrel.log"));
    // Nine sounds: every index from 1 to 9 names one of them.
    std::vector<std::string> played = dir.played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(std::regex_match(played[0], std::regex("1:s[1-9]\\.wav"))) << played[0];
  }
}

// The runtime's stop, naming the file, comes after the door has given the
// terminal back: it is the last thing written, and the terminal's own output processing (NL to
// CR NL) is back on for it.
void expect_runtime_stop(PtySession& door, const std::string& message) {
  const std::string& out = door.transcript();
  std::smatch m;
  const std::string quoted =
      std::regex_replace(message, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  std::regex stop(quoted + "\r+\n$");
  ASSERT_TRUE(std::regex_search(out, m, stop))
      << out.substr(out.size() > 300 ? out.size() - 300 : 0);
  std::string before = m.prefix();
  EXPECT_NE(before.rfind("\x1b[?25h"), std::string::npos) << "cursor shown before the stop";
  EXPECT_TRUE(door.wait_for_text(message, 0ms));
  termios now = door.termios_now(), was = door.termios_before();
  EXPECT_EQ(now.c_lflag, was.c_lflag);
  EXPECT_EQ(now.c_iflag, was.c_iflag);
  EXPECT_EQ(now.c_oflag, was.c_oflag);
}

struct DamagedSettings {
  const char* what;
  std::string bytes;
  const char* why;  // the line named after the report
};

std::string first_lines(const std::string& bytes, int lines) {
  std::size_t end = 0;
  for (int i = 0; i < lines; ++i) end = bytes.find("\r\n", end) + 2;
  return bytes.substr(0, end);
}

PageConfig with_max_pages(const char* value) {
  PageConfig c;
  c.max_pages = value;
  return c;
}

const std::string kWhole = PageConfig{}.bytes();
// clang-format off
const DamagedSettings kDamagedSettings[] = {
    {"Empty", "", "it ends before line 1 (the sound player)"},
    {"CutInTheSoundList", first_lines(kWhole, 3), "it ends before line 4 (sound file 2)"},
    {"CutBeforeThePageLimit", first_lines(kWhole, 5), "it ends before line 6 (the page limit)"},
    {"CutBeforeTheChatCommand", first_lines(kWhole, 20), "it ends before line 21 (the chat command)"},
    {"PageLimitNotANumber", with_max_pages("12x").bytes(), "line 6 (the page limit) is not a number"},
};
// clang-format on

class DamagedSettingsE2e : public PageE2e, public ::testing::WithParamInterface<DamagedSettings> {};

// Once an empty or cut file paged with a limit of 0: a blank screen, a key,
// the page counted and 0 for the BBS. A number that was none stopped with
// runtime error 106 and no word of which line.
TEST_P(DamagedSettingsE2e, IsReportedNamingTheLineAndTouchesNothing) {
  const DamagedSettings& c = GetParam();
  dir_.write("tindrel.cfg", c.bytes);
  PtySession door(dir_.options({}, kMorning));
  ASSERT_TRUE(door.wait_for_text("ERROR! tindrel.cfg bad or missing", 10s)) << door.screen_text();
  ASSERT_TRUE(door.wait_for_text("Inform Jo Doe at once", 5s)) << door.screen_text();
  ASSERT_TRUE(door.wait_for_text(c.why, 5s)) << door.screen_text();
  door.send_keys("k");
  ASSERT_EQ(finish(door), 78) << door.screen_text();
  expect_runtime_stop(door, std::string("ERROR! tindrel.cfg bad or missing: ") + c.why);
  // The settings come before the counter: nothing was written.
  EXPECT_FALSE(dir_.exists("counter.dat"));
  EXPECT_FALSE(dir_.exists("ext_chat.bat"));
  EXPECT_FALSE(dir_.exists("tindrel.log"));
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedSettingsE2e, ::testing::ValuesIn(kDamagedSettings),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(PageE2e, ShortCounterFileStopsWithError100AndIsLeftAsItWas) {
  dir_.write("tindrel.cfg", config_.bytes());
  std::string short_counter = counter_record(7, "JO", "DOE").substr(0, 100);
  dir_.write("counter.dat", short_counter);
  PtySession door(dir_.options({}, kMorning));
  ASSERT_EQ(finish(door), 100) << door.screen_text();
  expect_runtime_stop(door, "Runtime error 100 at record read: counter.dat.");
  EXPECT_EQ(dir_.read("counter.dat"), short_counter);
  EXPECT_FALSE(dir_.exists("ext_chat.bat"));
  EXPECT_FALSE(dir_.exists("tindrel.log"));
}

}  // namespace
