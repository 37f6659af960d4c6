// The main sequence from door_start to the halt, with the sysop's fast logon
// (no drop file, no port) so that every end of the page door can be reached.
#include "door/exit_status.h"
#include "page/page_main.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/door_context.h"
#include "page/page_support.h"
#include "platform/pc/runtime.h"

namespace {

// Builds a whole tindrel.cfg of 19 lines. The settings are told apart by position, and the 1 on
// the second line announces one sound file, so adding a name without raising that number shifts
// all that follows.
std::string cfg_with(const std::string& max_pages, const std::string& log_switch,
                     const std::string& hours_switch) {
  std::vector<std::string> lines = {
      "./play-sound", "1",  "chime.wav", max_pages,   "|12Too many",  "|14Heading",     "|11Paging",
      "10",           "11", "12",        "13",        "|04Not here",  "|07Press a key", log_switch,
      hours_switch,   "18", "8",         "|09Closed", "echo answered"};
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

class PageFlowTest : public PageTest {
 protected:
  // 20:15 lies inside the 18 to 8 window that cfg_with writes, so the hours refuse nothing unless
  // a test moves the clock.
  PageFlowTest() {
    write_file("tindrel.ctl", "BBSTYPE SYSOP\r\nSYSOPFIRST Rita\r\nSYSOPLAST Mendez\r\n");
    pc_.clock.set(2000, 3, 7, 20, 15);
  }

  // The door ends by halting, so the result is its exit code; -1 would mean that run_page_door
  // returned.
  int page() {
    return run_until_halt([] { run_page_door(); });
  }

  // The exit procedure restores the text mode, which clears the screen: what
  // the sysop saw last is taken at the last key test.
  std::string seen_at_last_key_test;
  void watch_screen() {
    pc_.keyboard.on_test = [this] { seen_at_last_key_test = screen_text(pc_.screen); };
  }

  // The blank is typed when the player starts, after the reason has been read. Any earlier and the
  // reason's line input would take it.
  void sysop_answers() {
    pc_.keyboard.type_after_look("Need help\r");
    pc_.process.on_launch = [this] { pc_.keyboard.type(" "); };
  }

  static std::string log_entry(const std::string& when, const std::string& why) {
    return "\r\n" + when + "\r\nUser Online was - RITA MENDEZ\r\nChat Reason was - " + why +
           "\r\n---\r\n \r\n";
  }
};

TEST_F(PageFlowTest, AnsweredPageIsCountedWrittenAndLogged) {
  write_file("tindrel.cfg", cfg_with("3", "Y", "Y"));
  sysop_answers();
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(file_contents("ext_chat.bat"), "echo answered\r\n");
  EXPECT_EQ(file_contents("tindrel.log"), log_entry("3/7/2000 at 20:15", "Need help"));
  std::string counter = file_contents("counter.dat");
  ASSERT_EQ(counter.size(), 514u);
  EXPECT_EQ(counter[0], 2);
  // The slot starts with its length byte, here 4.
  EXPECT_EQ(counter.substr(2, 5), "\x04RITA");
}

TEST_F(PageFlowTest, LogShowsTheTimeTakenAtStartUp) {
  write_file("tindrel.cfg", cfg_with("3", "Y", "N"));
  pc_.clock.set(2000, 3, 7, 9, 58);
  pc_.keyboard.type_after_look("Slow\r");
  // The sound plays for five minutes and nobody answers.
  pc_.process.on_launch = [this] {
    // This moves the clock to 10:03, yet the entry must still say 9:58.
    pc_.clock.advance_ms(5 * 60 * 1000);
    // The wait for the sysop makes 20000 key tests, 1000 for each of twenty dots. A key after
    // 20001 comes too late to be an answer and serves the press-key prompt.
    pc_.keyboard.type_after_tests(20001, "k");
  };
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(file_contents("ext_chat.bat"), "@echo Blech > null\r\n");
  EXPECT_EQ(file_contents("tindrel.log"), log_entry("3/7/2000 at 9:58", "Slow"));
}

// Whatever ends a page after its reason is in (an ending signal, a runtime
// error stop, the time used up), the log has its entry once and the BBS is
// told the outcome of this call, not an earlier one's.
TEST_F(PageFlowTest, EveryEndAfterTheReasonLeavesTheRecord) {
  struct Case {
    const char* end;
    std::function<void()> during_the_sound;
    int code;
  };
  const Case cases[] = {
      {"signal during the sound", [] { halt(143); }, 143},
      {"signal in the break-in wait", [this] { pc_.keyboard.on_test = [] { halt(129); }; }, 129},
      {"runtime error stop at the last key",
       [this] {
         // Set once the sound starts, when the reason has already been read, so the halt strikes
         // at the read of the last key.
         pc_.keyboard.on_read = [] { halt(101); };
         pc_.keyboard.type_after_tests(20001, "k");
       },
       101},
      {"time used up at the last key", [this] { pc_.clock.advance_ms(3 * 60 * 60 * 1000); }, 0},
  };
  for (const auto& c : cases) {
    std::filesystem::remove("tindrel.log");
    // Left in place, the count would climb 2, 3, 4 over the rounds, and the third would be refused
    // by the limit of 3.
    std::filesystem::remove("counter.dat");
    write_file("ext_chat.bat", "echo earlier caller answered\r\n");
    write_file("tindrel.cfg", cfg_with("3", "Y", "N"));
    // door outlives a run, so names, times and modes of the last round have to go before the next
    // one starts.
    door = DoorContext{};
    pc_.clock.set(2000, 3, 7, 20, 15);
    pc_.keyboard.type_after_look("Slow\r");
    pc_.process.on_launch = c.during_the_sound;
    EXPECT_EQ(page(), c.code) << c.end;
    EXPECT_EQ(file_contents("ext_chat.bat"), "@echo Blech > null\r\n") << c.end;
    EXPECT_EQ(file_contents("tindrel.log"), log_entry("3/7/2000 at 20:15", "Slow")) << c.end;
    // A hook left behind would halt the next round at its first key test or read, before any
    // reason was in.
    pc_.keyboard.on_test = nullptr;
    pc_.keyboard.on_read = nullptr;
    while (pc_.keyboard.waiting()) pc_.keyboard.read_key();
  }
}

TEST_F(PageFlowTest, PagingHoursAtTheirEdges) {
  struct Case {
    int hour, minute;
    bool paged;
  };
  // The rules look at the hour alone: with 8 as the last open hour, 8:59 still pages and 9:00
  // doesn't.
  const Case cases[] = {{8, 59, true}, {9, 0, false}, {17, 59, false}, {18, 0, true}};
  for (const auto& c : cases) {
    std::filesystem::remove("tindrel.log");
    std::filesystem::remove("counter.dat");
    write_file("ext_chat.bat", "earlier run\r\n");
    write_file("tindrel.cfg", cfg_with("3", "Y", "Y"));
    door = DoorContext{};
    pc_.clock.set(2000, 3, 7, c.hour, c.minute);
    if (c.paged)
      sysop_answers();
    else
      pc_.keyboard.type_after_look("k");
    EXPECT_EQ(page(), 0) << c.hour << ":" << c.minute;
    EXPECT_EQ(std::filesystem::exists("tindrel.log"), c.paged) << c.hour << ":" << c.minute;
    // A refused page leaves the batch file as it found it, so the earlier run's text is still
    // there.
    EXPECT_EQ(file_contents("ext_chat.bat"), c.paged ? "echo answered\r\n" : "earlier run\r\n")
        << c.hour << ":" << c.minute;
    // Counted either way: the counter is updated before the rules.
    EXPECT_EQ(file_contents("counter.dat")[0], 2) << c.hour << ":" << c.minute;
    // The sysop's answering key is noticed but not read, while a refusal reads its k.
    EXPECT_EQ(pc_.keyboard.waiting(), c.paged ? 1u : 0u);
    while (pc_.keyboard.waiting()) pc_.keyboard.read_key();
  }
}

TEST_F(PageFlowTest, TooManyPagesEndBeforeThePage) {
  // No counter.dat exists, so this first page counts as 2 and exceeds the limit of 1.
  write_file("tindrel.cfg", cfg_with("1", "Y", "N"));
  pc_.keyboard.type_after_look("k");
  watch_screen();
  EXPECT_EQ(page(), 0);
  EXPECT_FALSE(std::filesystem::exists("ext_chat.bat"));
  EXPECT_FALSE(std::filesystem::exists("tindrel.log"));
  EXPECT_TRUE(pc_.process.launches.empty());
  EXPECT_NE(seen_at_last_key_test.find("Too many\nPress a key"), std::string::npos);
}

TEST_F(PageFlowTest, LogSwitchNStillLeavesTheChatBatch) {
  // "No" works like "N": the first letter of the line decides.
  write_file("tindrel.cfg", cfg_with("3", "No", "N"));
  sysop_answers();
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(file_contents("ext_chat.bat"), "echo answered\r\n");
  EXPECT_FALSE(std::filesystem::exists("tindrel.log"));
}

TEST_F(PageFlowTest, MissingSettingsTouchNothing) {
  // With no tindrel.cfg the door reports the fault and waits for a key; the k lets it go on to its
  // halt.
  pc_.keyboard.type_after_look("k");
  watch_screen();
  EXPECT_EQ(page(), kExitBadConfiguration);
  EXPECT_FALSE(std::filesystem::exists("counter.dat"));
  EXPECT_FALSE(std::filesystem::exists("ext_chat.bat"));
  EXPECT_FALSE(std::filesystem::exists("tindrel.log"));
  EXPECT_NE(
      seen_at_last_key_test.find("ERROR! tindrel.cfg bad or missing\nInform Rita Mendez at once"),
      std::string::npos);
}

TEST_F(PageFlowTest, DamagedSettingsStopBeforeThePageIsCounted) {
  // One file has a max pages line that is no number, the other is empty. Both must stop the door
  // before update_page_counter runs, or the caller would be charged for a page that never
  // happened.
  for (const std::string& bytes : {cfg_with("12x", "Y", "N"), std::string()}) {
    write_file("tindrel.cfg", bytes);
    pc_.keyboard.type_after_look("k");
    EXPECT_EQ(page(), kExitBadConfiguration);
    EXPECT_FALSE(std::filesystem::exists("counter.dat"));
    EXPECT_FALSE(std::filesystem::exists("tindrel.log"));
    EXPECT_FALSE(std::filesystem::exists("ext_chat.bat"));
  }
}

}  // namespace
