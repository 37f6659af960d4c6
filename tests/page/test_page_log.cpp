/*
 * Checks the entry that append_page_log adds to tindrel.log: its exact text, when the switch
 * suppresses it and what a failed write leaves behind. The entry is put together from the time
 * passed in, the caller's name in door and the global chat_reason, so tests set those before the
 * call. Expected text comes from entry(), which spells out the layout independently of the door's
 * code.
 */
#include "page/page_log.h"

#include <filesystem>
#include <string>

#include "door/door_context.h"
#include "page/page_screen.h"
#include "page/page_settings.h"
#include "page/page_support.h"
#include "support/full_disk.h"

namespace {

class PageLogTest : public PageTest {
 protected:
  PageLogTest() { page_settings.log_switch = 'Y'; }
};

DateTime at(int year, int month, int day, int hour, int minute) {
  // Seconds 41 and hundredths 7 are fixed because an entry shows neither.
  return {year, month, day, hour, minute, 41, 7};
}

std::string entry(const std::string& when, const std::string& who, const std::string& why) {
  // An entry is six lines: a blank one, the time, the caller, the reason, the dashes and a line
  // holding one space.
  return "\r\n" + when + "\r\nUser Online was - " + who + "\r\nChat Reason was - " + why +
         "\r\n---\r\n \r\n";
}

TEST_F(PageLogTest, EntryLinesWithoutLeadingZeros) {
  struct Case {
    DateTime when;
    const char* line;
  };
  const Case cases[] = {{at(2000, 3, 7, 9, 5), "3/7/2000 at 9:5"},
                        {at(2000, 1, 1, 0, 0), "1/1/2000 at 0:0"},
                        {at(1999, 12, 31, 23, 59), "12/31/1999 at 23:59"}};
  chat_reason = "Need help";
  for (const auto& c : cases) {
    // The log grows by appending, so without this the second case would find two entries.
    std::filesystem::remove("tindrel.log");
    append_page_log(c.when);
    EXPECT_EQ(file_contents("tindrel.log"), entry(c.line, "JOHN SMITH", "Need help")) << c.line;
  }
}

TEST_F(PageLogTest, EmptyReasonEndsTheLabelLine) {
  append_page_log(at(2000, 3, 7, 9, 5));
  EXPECT_EQ(file_contents("tindrel.log"), entry("3/7/2000 at 9:5", "JOHN SMITH", ""));
}

TEST_F(PageLogTest, TwoPagesGiveTwelveLines) {
  chat_reason = "first";
  append_page_log(at(2000, 3, 7, 9, 5));
  door.user_first_name = "ANN";
  door.user_last_name = "LEE";
  chat_reason = "second";
  append_page_log(at(2000, 3, 7, 9, 6));
  std::string log = file_contents("tindrel.log");
  EXPECT_EQ(log, entry("3/7/2000 at 9:5", "JOHN SMITH", "first") +
                     entry("3/7/2000 at 9:6", "ANN LEE", "second"));
  int lines = 0;
  // Steps over both characters of a line end; two entries of six give 12.
  for (std::size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, 12);
}

TEST_F(PageLogTest, ExistingLogIsAppendedTo) {
  write_file("tindrel.log", "kept\r\n");
  append_page_log(at(2000, 3, 7, 9, 5));
  EXPECT_EQ(file_contents("tindrel.log"), "kept\r\n" + entry("3/7/2000 at 9:5", "JOHN SMITH", ""));
}

TEST_F(PageLogTest, LongReasonIsLoggedWhole) {
  chat_reason = std::string(255, 'r');
  append_page_log(at(2000, 3, 7, 9, 5));
  EXPECT_EQ(file_contents("tindrel.log"),
            entry("3/7/2000 at 9:5", "JOHN SMITH", std::string(255, 'r')));
}

// The page goes on after its entry would have been written: the switch only
// leaves the log alone.
TEST_F(PageLogTest, SwitchNLeavesTheLogAloneAndThePageGoesOn) {
  page_settings.log_switch = 'N';
  // -1 means the call returned without a halt, so the page can go on.
  EXPECT_EQ(run_until_halt([] { append_page_log(at(2000, 3, 7, 9, 5)); }), -1);
  EXPECT_FALSE(std::filesystem::exists("tindrel.log"));

  write_file("tindrel.log", "kept\r\n");
  EXPECT_EQ(run_until_halt([] { append_page_log(at(2000, 3, 7, 9, 5)); }), -1);
  EXPECT_EQ(file_contents("tindrel.log"), "kept\r\n");
}

TEST_F(PageLogTest, OnlyCapitalNTurnsTheLogOff) {
  // A small n doesn't count as N, so the entry is written.
  page_settings.log_switch = 'n';
  EXPECT_EQ(run_until_halt([] { append_page_log(at(2000, 3, 7, 9, 5)); }), -1);
  EXPECT_TRUE(std::filesystem::exists("tindrel.log"));
}

TEST_F(PageLogTest, LogThatCannotBeOpenedIsARuntimeErrorStop) {
  // A directory under the log's name makes opening it for writing fail. Any positive halt code
  // satisfies the test.
  std::filesystem::create_directory("tindrel.log");
  EXPECT_GT(run_until_halt([] { append_page_log(at(2000, 3, 7, 9, 5)); }), 0);
}

TEST_F(PageLogTest, FullDiskLeavesNoPartOfTheEntry) {
  chat_reason = "disk nearly full";
  const std::string before = entry("3/6/2000 at 8:0", "ANN LEE", "earlier");
  const std::string whole = entry("3/7/2000 at 9:5", "JOHN SMITH", "disk nearly full");
  // Room for nothing, one byte, part of a line, all but the last byte.
  for (std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{30}, whole.size() - 1}) {
    write_file("tindrel.log", before);
    {
      FullDisk disk(room);
      EXPECT_EQ(run_until_halt([] { append_page_log(at(2000, 3, 7, 9, 5)); }), 101) << room;
    }
    EXPECT_EQ(file_contents("tindrel.log"), before) << room;
    // With room again, the next page's entry follows the old one directly.
    append_page_log(at(2000, 3, 7, 9, 5));
    // Bytes left over from the failed write would show up between the two entries here.
    EXPECT_EQ(file_contents("tindrel.log"), before + whole) << room;
  }
}

}  // namespace
