#include "page/page_screen.h"

#include <map>
#include <set>
#include <string>

#include "door/door_context.h"
#include "page/page_settings.h"
#include "page/page_support.h"
#include "platform/pc/text_screen.h"

namespace {

const std::string kBlocks(kBarBlocks, '\xDB');

class PageScreenTest : public PageTest {
 protected:
  PageScreenTest() {
    PageSettings& s = page_settings;
    s.player_path = "./play-sound";
    s.sound_count = 3;
    s.sound_files[0] = "one.wav";
    s.sound_files[1] = "two.wav";
    s.sound_files[2] = "three.wav";
    s.heading_message = "|14Page the sysop";
    s.paging_message = "|11Paging";
    s.not_available_message = "|12Not available";
    s.press_key_message = "|07Press a key";
    s.label_user_colour = 10;
    s.user_name_colour = 14;
    s.label_reason_colour = 11;
    s.reason_colour = 13;
    s.chat_command = "CHAT.EXE /N2";
  }

  // The sysop's key is down before the wait starts: the player is still
  // playing when it is pressed.
  void sysop_presses_during_the_sound() {
    pc_.process.on_launch = [this] { pc_.keyboard.type(" "); };
  }

  // The dots follow "Break into Chat? " on the paging message's row and
  // wrap onto the next one.
  int dots_shown() const {
    std::string rows = screen_row(pc_.screen, 5) + screen_row(pc_.screen, 6);
    rows = rows.substr(0, rows.find("Carrier Dropped"));
    int n = 0;
    for (char c : rows) n += c == '.';
    return n;
  }
};

const std::string kPageStart =
    "\f\x1b[2J\x1b[H\r\n\x1b[1;33mPage the sysop\r\n\x1b[0;34m:" + kBlocks +
    "\x1b[3;2f\x1b[1;37m\x1b[44m";
// Each row the page writes is blanked first (ESC [K), for the rest of a
// reason that wrapped onto it.
const std::string kPagingMessage = "\x1b[1;37m\x1b[40m\x1b[5;1f\x1b[K\x1b[1;36mPaging";
const std::string kLineEnd = "\r\n\x1b[K";
const std::string kFourLineEnds = kLineEnd + kLineEnd + kLineEnd + kLineEnd;

TEST_F(PageScreenTest, SysopAnswersWhileTheSoundPlays) {
  caller_on_line();
  caller_types("Help me\r");
  sysop_presses_during_the_sound();
  const bool answered = run_page_screen();

  EXPECT_EQ(caller_got(), kPageStart + "Help me\r\n\r\n" + kPagingMessage + kFourLineEnds);
  EXPECT_TRUE(answered);
  EXPECT_EQ(chat_reason, "Help me");
  EXPECT_EQ(file_contents("ext_chat.bat"), "CHAT.EXE /N2\r\n");
  EXPECT_EQ(pc_.keyboard.waiting(), 1u);  // the sysop's key is never read
  EXPECT_EQ(dots_shown(), 0);
  EXPECT_EQ(screen_row(pc_.screen, 5), "PagingBreak into Chat?");
}

TEST_F(PageScreenTest, BothScreensAfterThePage) {
  caller_on_line();
  caller_types("Help me\r");
  Window during_sound{};
  pc_.process.on_launch = [&] {
    during_sound = pc_.screen.window();
    pc_.keyboard.type(" ");
  };
  run_page_screen();

  // The summary's line end scrolled the door's window by one row, so the
  // sysop's copy of the page sits one row higher than the caller's.
  const TextScreen& local = pc_.screen;
  EXPECT_EQ(screen_row(local, 1), "Page the sysop");
  EXPECT_EQ(local_cell(local, 1, 1).fore, 14);
  EXPECT_EQ(screen_row(local, 2), ":Help me" + std::string(kBarBlocks - 7, '\xDB'));
  ShownCell bar = local_cell(local, 1, 2);
  EXPECT_EQ(bar.fore, 1);
  EXPECT_EQ(bar.back, 0);
  for (int col = 2; col <= 8; ++col) {
    EXPECT_EQ(local_cell(local, col, 2).fore, 15) << col;
    EXPECT_EQ(local_cell(local, col, 2).back, 1) << col;
  }
  EXPECT_EQ(local_cell(local, 1 + kBarBlocks, 2).ch, 0xDB);
  EXPECT_EQ(local_cell(local, 1 + kBarBlocks, 2).fore, 1);

  EXPECT_EQ(screen_row(local, 21), std::string(kRuleLength, '\xC4'));
  EXPECT_EQ(screen_row(local, 22), "User Online is - JOHN SMITH");
  EXPECT_EQ(screen_row(local, 23), "Chat Reason is - Help me");
  EXPECT_EQ(screen_row(local, 24), "");
  ShownCell rule = local_cell(local, 1, 21);
  EXPECT_EQ(rule.fore, 15);
  EXPECT_EQ(rule.back, 0);
  EXPECT_EQ(local_cell(local, 1, 22).fore, 10);
  EXPECT_EQ(local_cell(local, 18, 22).fore, 14);
  EXPECT_EQ(local_cell(local, 27, 22).fore, 14);
  EXPECT_EQ(local_cell(local, 1, 23).fore, 11);
  EXPECT_EQ(local_cell(local, 18, 23).fore, 13);

  EXPECT_EQ(during_sound.y2, 21);  // later output scrolls above the summary
  EXPECT_EQ(local.window().y2, 24);

  CallerScreen caller(caller_got());
  EXPECT_EQ(caller.row_text(1), "");
  EXPECT_EQ(caller.row_text(2), "Page the sysop");
  EXPECT_EQ(caller.cell(1, 2).fore, 14);
  EXPECT_EQ(caller.row_text(3), ":Help me" + std::string(kBarBlocks - 7, '\xDB'));
  EXPECT_EQ(caller.cell(1, 3).fore, 1);
  EXPECT_EQ(caller.cell(2, 3).fore, 15);
  EXPECT_EQ(caller.cell(2, 3).back, 1);
  EXPECT_EQ(caller.cell(9, 3).fore, 1);
  EXPECT_EQ(caller.cell(9, 3).back, 0);
  EXPECT_EQ(caller.row_text(5), "Paging");
  EXPECT_EQ(caller.cell(1, 5).fore, 11);
  for (int row = 6; row <= 25; ++row) EXPECT_EQ(caller.row_text(row), "") << row;
}

TEST_F(PageScreenTest, NoAnswerCountsTwentyDotsAndWaitsForTheCaller) {
  caller_on_line();
  caller_types("Help me\rx");
  unsigned long tests_before = 0;
  pc_.process.on_launch = [&] { tests_before = pc_.keyboard.tests_made; };
  const bool answered = run_page_screen();

  EXPECT_FALSE(answered);
  EXPECT_EQ(dots_shown(), 20);
  EXPECT_GE(pc_.keyboard.tests_made - tests_before, 20000u);
  EXPECT_EQ(caller_got(), kPageStart + "Help me\r\n\r\n" + kPagingMessage + kLineEnd + kLineEnd +
                              "\x1b[1;31mNot available" + kLineEnd + kLineEnd +
                              "\x1b[0;37mPress a key");
  EXPECT_TRUE(pc_.fossil.received.empty());  // the press-key wait took the x
  EXPECT_EQ(file_contents("ext_chat.bat"), "@echo Blech > null\r\n");
  std::string shown = screen_text(pc_.screen);
  EXPECT_NE(shown.find("Not available"), std::string::npos);
  EXPECT_NE(shown.find("Press a key"), std::string::npos);
  EXPECT_EQ(pc_.screen.window().y2, 24);
}

// A long reason wraps onto the rows below the bar; each row the page writes
// is blanked first, so the caller sees the page's texts alone there, and
// the sysop's copy (a row higher) keeps the reason's rows whole.
TEST_F(PageScreenTest, LongReasonLeavesNothingOnThePagesRows) {
  for (std::size_t length : {200u, 255u}) {
    SCOPED_TRACE(length);
    caller_on_line();
    std::string reason(length, 'Z');
    caller_types(reason + "\rx");
    run_page_screen();
    CallerScreen caller(caller_got());
    EXPECT_EQ(caller.row_text(4), std::string(80, 'Z'));  // the reason's own rows stay
    EXPECT_EQ(caller.row_text(5), "Paging");
    for (int row = 6; row <= 25; ++row) {
      std::string text = caller.row_text(row);
      EXPECT_EQ(text.find('Z'), std::string::npos) << row << ": " << text;
    }
    EXPECT_EQ(screen_row(pc_.screen, 5).rfind("Paging", 0), 0u) << screen_row(pc_.screen, 5);
  }
}

// Key tests that last 500 us on the clock: the dots still come every half
// second, ten seconds in all, and the wait sleeps once a dot.
TEST_F(PageScreenTest, TheDotsTakeTheirTimeAndTheWaitSleepsOnceADot) {
  caller_on_line();
  caller_types("Help me\rx");
  std::vector<std::pair<int, std::uint64_t>> dots;  // dots shown, clock in ms
  auto clock_ms = [this] {
    DateTime t = pc_.clock.now();
    return (t.hour * 3600ULL + t.minute * 60 + t.second) * 1000 + t.hundredths * 10;
  };
  std::uint64_t start = 0;
  unsigned long sleeps_before = 0, tests_before = 0;
  pc_.process.on_launch = [&] {
    pc_.keyboard.test_ns = 500000;
    pc_.keyboard.clock = &pc_.clock;
    start = clock_ms();
    sleeps_before = pc_.keyboard.sleeps;
    tests_before = pc_.keyboard.tests_made;
    pc_.keyboard.on_test = [&] {
      if (dots.empty() || dots.back().first != dots_shown())
        dots.emplace_back(dots_shown(), clock_ms() - start);
    };
  };
  const bool answered = run_page_screen();

  EXPECT_FALSE(answered);
  ASSERT_EQ(dots.back().first, 20);
  for (std::size_t i = 1; i < dots.size(); ++i) {
    EXPECT_EQ(dots[i].first, static_cast<int>(i)) << i;
    EXPECT_EQ(dots[i].second, i * 500 - 10) << i;  // after test 999, 1999, ... to the 10 ms
  }
  // The press-key wait that follows finds the caller's x at its first test.
  EXPECT_EQ(pc_.keyboard.tests_made - tests_before, 20001u);
  // One sleep a dot; then the wait's last key test, after the twentieth, and
  // the press-key wait's one.
  EXPECT_EQ(pc_.keyboard.sleeps - sleeps_before, 22u);
}

TEST_F(PageScreenTest, KeyDuringTheDotsEndsTheWaitAtOnce) {
  caller_on_line();
  caller_types("Help me\r");
  pc_.process.on_launch = [this] { pc_.keyboard.type_after_tests(5500, "k"); };
  const bool answered = run_page_screen();

  EXPECT_TRUE(answered);
  EXPECT_EQ(dots_shown(), 5);
  EXPECT_EQ(file_contents("ext_chat.bat"), "CHAT.EXE /N2\r\n");
  EXPECT_EQ(caller_got(), kPageStart + "Help me\r\n\r\n" + kPagingMessage + kFourLineEnds);
  EXPECT_EQ(pc_.keyboard.waiting(), 1u);
}

TEST_F(PageScreenTest, ExistingChatBatchIsReplaced) {
  write_file("ext_chat.bat", "OLD COMMAND THAT WAS MUCH LONGER\r\nSECOND LINE\r\n");
  caller_on_line();
  caller_types("\rx");
  run_page_screen();
  EXPECT_EQ(file_contents("ext_chat.bat"), "@echo Blech > null\r\n");
}

TEST_F(PageScreenTest, LocalModeSendsNothingAndWaitsTheSame) {
  door.local_mode = 1;
  pc_.keyboard.type("Local test\r");
  sysop_presses_during_the_sound();
  run_page_screen();
  EXPECT_TRUE(pc_.fossil.sent.empty());
  EXPECT_EQ(chat_reason, "Local test");
  EXPECT_EQ(screen_row(pc_.screen, 23), "Chat Reason is - Local test");
  EXPECT_EQ(file_contents("ext_chat.bat"), "CHAT.EXE /N2\r\n");
}

TEST_F(PageScreenTest, EmptyReasonLeavesTheLabelAlone) {
  caller_on_line();
  caller_types("\r");
  sysop_presses_during_the_sound();
  run_page_screen();
  EXPECT_TRUE(chat_reason.empty());
  EXPECT_EQ(screen_row(pc_.screen, 23), "Chat Reason is -");
}

TEST_F(PageScreenTest, ReasonIsCutAtTheFirstSemicolon) {
  caller_on_line();
  caller_types("I need help;urgent\r");
  sysop_presses_during_the_sound();
  run_page_screen();
  EXPECT_EQ(chat_reason, "I need help");
  EXPECT_EQ(door.stacked_input, "urgent");
  EXPECT_EQ(screen_row(pc_.screen, 23), "Chat Reason is - I need help");
}

// The line editor makes the caller's controls dots and keeps a Tab; the
// reason the sysop reads has none left.
TEST_F(PageScreenTest, TheReasonTheSysopReadsHoldsNoControls) {
  caller_on_line();
  caller_types("why\tnot \x1b]2X\x07\x8e\r");
  sysop_presses_during_the_sound();
  run_page_screen();
  EXPECT_EQ(chat_reason, "why.not .]2X..");
  EXPECT_EQ(screen_row(pc_.screen, 23), "Chat Reason is - why.not .]2X..");
}

TEST_F(PageScreenTest, WithoutAnsiTheCallerGetsNoColoursButTheSummaryKeepsThem) {
  caller_on_line();
  door.ansi_colour = 0;
  caller_types("Help me\r");
  sysop_presses_during_the_sound();
  run_page_screen();
  EXPECT_EQ(caller_got(), "\f\x1b[2J\x1b[H\r\nPage the sysop\r\n:" + kBlocks +
                              "\x1b[3;2fHelp me\r\n\r\n\x1b[5;1f\x1b[KPaging" + kFourLineEnds);
  EXPECT_EQ(local_cell(pc_.screen, 1, 22).fore, 10);
  EXPECT_EQ(local_cell(pc_.screen, 18, 23).fore, 13);
  EXPECT_EQ(local_cell(pc_.screen, 1, 2).fore, 7);  // the bar in the default colour
}

TEST_F(PageScreenTest, TallScreenKeepsTheSummaryOnRows22To24) {
  pc_.screen.reset(50);
  door.screen_rows = 50;
  pc_.screen.set_window(1, 1, 80, 49);
  door.local_mode = 1;
  pc_.keyboard.type("Tall\r");
  sysop_presses_during_the_sound();
  run_page_screen();
  EXPECT_EQ(screen_row(pc_.screen, 2), "Page the sysop");
  EXPECT_EQ(screen_row(pc_.screen, 22), std::string(kRuleLength, '\xC4'));
  EXPECT_EQ(screen_row(pc_.screen, 24), "Chat Reason is - Tall");
  EXPECT_EQ(pc_.screen.window().y2, 24);
}

// The caller who hangs up while the sound plays, or at any dot, ends the
// call at once: the page has happened, the BBS is told nobody answered,
// and a sysop's key that comes with the hang-up answers nobody.
TEST_F(PageScreenTest, HangUpDuringTheSoundOrTheDotsEndsTheCallAtOnce) {
  struct Case {
    const char* what;
    int at_dot;  // -1: while the sound plays
    bool sysop_key;
  } cases[] = {
      {"during the sound", -1, false},
      {"at the first dot", 1, false},
      {"at the twelfth dot", 12, false},
      {"during the sound, with the sysop's key", -1, true},  // last: the key stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc_.fossil.carrier = true;
    pc_.screen.set_window(1, 1, TextScreen::kCols, 25);
    pc_.screen.clear_window();
    caller_on_line();
    caller_types("Help me\r");
    auto hang_up = [this, &c] {
      pc_.fossil.carrier = false;
      if (c.sysop_key) pc_.keyboard.type(" ");
    };
    pc_.process.on_launch = c.at_dot < 0 ? std::function<void()>(hang_up) : nullptr;
    pc_.keyboard.on_test = [this, &c, hang_up] {
      if (c.at_dot >= 0 && dots_shown() == c.at_dot && pc_.fossil.carrier) hang_up();
    };
    EXPECT_EQ(run_until_halt([] { run_page_screen(); }), 0);
    pc_.keyboard.on_test = nullptr;
    // Here a key test is a look that takes no time, so the hang-up is seen
    // at the next dot's wait; on the host the hang-up ends that wait.
    EXPECT_LE(dots_shown(), c.at_dot < 0 ? 0 : c.at_dot + 1);
    EXPECT_EQ(file_contents("ext_chat.bat"), "@echo Blech > null\r\n");
    EXPECT_NE(screen_text(pc_.screen).find("Carrier Dropped, returning to BBS."),
              std::string::npos);
  }
}

// --- the sound ---

TEST_F(PageScreenTest, PlayerGetsTheDrawnSoundFile) {
  caller_on_line();
  caller_types("Help me\r");
  sysop_presses_during_the_sound();
  run_page_screen();
  ASSERT_EQ(pc_.process.launches.size(), 1u);
  const auto& launch = pc_.process.launches[0];
  EXPECT_EQ(launch.path, "./play-sound");
  const std::set<std::string> allowed = {"", "one.wav", "two.wav", "three.wav"};
  EXPECT_TRUE(allowed.count(launch.param)) << launch.param;
  EXPECT_EQ(launch.stdio, ProgramStdio::Quiet);  // it plays behind the page, to nobody
}

// A player that notifies the sysop learns the page from its environment:
// the texts as the log has them, every control shown as a dot, the PC's
// own characters left for the host to spell; the console rings first.
TEST_F(PageScreenTest, PlayerLearnsThePageFromItsEnvironment) {
  caller_on_line();
  door.user_first_name = "ANNE";
  door.user_last_name =
      "L\x90"
      "E\x1b[2J";
  door.bbs_name = "The\x07 Cellar\x7f";
  door.node_number = 12;
  pc_.clock.set(2026, 3, 7, 0, 0, 0);  // the day changes, the caller's time goes on
  // The caller's escape sequence is read as one key and dropped, the bell
  // becomes a dot in the line editor; the name and the BBS bring theirs.
  caller_types("a \x1b[31mred\x07 $(id) `id` \"q\" 'q' \\\r");
  sysop_presses_during_the_sound();
  run_page_screen();
  ASSERT_EQ(pc_.process.launches.size(), 1u);
  const std::map<std::string, std::string> page = {
      {"TINDREL_PAGE_CALLER",
       "ANNE L\x90"
       "E.[2J"},
      {"TINDREL_PAGE_NODE", "12"},
      {"TINDREL_PAGE_BBS", "The. Cellar."},
      {"TINDREL_PAGE_REASON", "a red. $(id) `id` \"q\" 'q' \\"},
      {"TINDREL_PAGE_TIME", "2026-03-07T00:00:00"},
  };
  EXPECT_EQ(pc_.process.launches[0].vars, page);
  EXPECT_TRUE(pc_.process.launches[0].utf8_vars.empty());
  EXPECT_EQ(pc_.process.console_alerts, 1);
}

// A UTF-8 drop file's caller (BBSDEV.DRP) is named to the player as the BBS
// wrote the name, printable, and passed on as UTF-8; the log keeps the code
// page's name.
TEST_F(PageScreenTest, PlayerLearnsAUtf8CallerAsTheBbsWroteTheName) {
  caller_on_line();
  door.user_first_name = "ZO\x89";
  door.user_last_name = "\x8FNGSTR\x94M";
  door.user_name_utf8 = "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m";
  caller_types("hi\r");
  sysop_presses_during_the_sound();
  run_page_screen();
  ASSERT_EQ(pc_.process.launches.size(), 1u);
  const auto& launch = pc_.process.launches[0];
  EXPECT_EQ(launch.vars.at("TINDREL_PAGE_CALLER"), "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m");
  EXPECT_EQ(launch.utf8_vars, std::set<std::string>{"TINDREL_PAGE_CALLER"});
}

TEST_F(PageScreenTest, NoSoundFilesStartThePlayerWithoutAnArgument) {
  page_settings.sound_count = 0;
  door.local_mode = 1;
  pc_.keyboard.type("x\r");
  sysop_presses_during_the_sound();
  run_page_screen();
  ASSERT_EQ(pc_.process.launches.size(), 1u);
  EXPECT_EQ(pc_.process.launches[0].path, "./play-sound");
  EXPECT_FALSE(pc_.process.launches[0].param_given);
}

TEST_F(PageScreenTest, SoundIndexIsOneToNine) {
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int index = draw_sound_index();
    ASSERT_GE(index, 1);
    ASSERT_LE(index, 9);
    seen.insert(index);
  }
  EXPECT_EQ(seen.size(), 9u);
}

TEST_F(PageScreenTest, SoundFileForEachIndex) {
  struct Case {
    int sound_count;
    int index;
    const char* file;
  };
  for (int i = 0; i < kMaxSoundFiles; ++i)
    page_settings.sound_files[i] = "s" + std::to_string(i + 1);
  const Case cases[] = {{3, 1, "s1"},  {3, 3, "s3"}, {3, 4, ""},  {3, 9, ""},     {10, 9, "s9"},
                        {12, 9, "s9"}, {0, 1, ""},   {-1, 1, ""}, {10, 10, "s10"}};
  for (const auto& c : cases) {
    page_settings.sound_count = static_cast<std::int16_t>(c.sound_count);
    EXPECT_EQ(sound_file_for(c.index), c.file) << c.sound_count << " " << c.index;
  }
}

}  // namespace
