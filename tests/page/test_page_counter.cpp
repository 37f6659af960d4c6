/*
 * Tests the two halves of the page limit: update_page_counter, which keeps the run of pages by one
 * caller in counter.dat, and check_paging_rules, which halts the door when the hour or that count
 * forbids a page. The counter tests write a record, page under a name and compare the file byte
 * for byte, also with a damaged file, a full disk, a symbolic link or a second process holding the
 * lock. The rules tests set page_settings and page_counter directly and look at the halt code, the
 * keys left over and the text shown. The two halves meet in page_counter.page_count, so an update
 * has to come before the rules that judge it.
 */
#include "page/page_counter.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "door/door_context.h"
#include "page/page_settings.h"
#include "page/page_support.h"
#include "support/file_locks.h"
#include "support/full_disk.h"

namespace {

// counter.dat as the door writes it: count, then two 256-byte name slots
// with zeros after the text.
std::string counter_bytes(int count, const std::string& first, const std::string& last) {
  // 514 is 2 bytes of count, low byte first, plus two slots of 256. A slot is a length byte and up
  // to 255 characters, so the names' lengths stand at 2 and 258 and their texts start at 3 and
  // 259.
  std::string b(514, '\0');
  b[0] = static_cast<char>(count & 0xFF);
  b[1] = static_cast<char>((count >> 8) & 0xFF);
  b[2] = static_cast<char>(first.size());
  b.replace(3, first.size(), first);
  b[258] = static_cast<char>(last.size());
  b.replace(259, last.size(), last);
  return b;
}

int stored_count() {
  // Needs a file of at least two bytes. The bytes go through uint8_t so that a low byte above 127
  // can't spread its sign into the high one: FF 7F gives 32767, FF FF gives -1.
  std::string b = file_contents("counter.dat");
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(b[0]) |
                                   (static_cast<std::uint8_t>(b[1]) << 8));
}

class PageCounterTest : public PageTest {
 protected:
  // The names have to be in door before the update, which compares them with the stored record. A
  // read or write error halts, so tests that expect one wrap this call in run_until_halt.
  void page_as(const std::string& first, const std::string& last) {
    door.user_first_name = first;
    door.user_last_name = last;
    update_page_counter();
  }
};

TEST_F(PageCounterTest, NoFileMakesOneRecordCountingTheFirstPageAsTwo) {
  page_as("JOHN", "SMITH");
  EXPECT_EQ(file_contents("counter.dat"), counter_bytes(2, "JOHN", "SMITH"));
  EXPECT_EQ(page_counter.page_count, 2);
  EXPECT_EQ(page_counter.last_first_name, "JOHN");
  EXPECT_EQ(page_counter.last_last_name, "SMITH");
}

TEST_F(PageCounterTest, PagesInARowBelongToOneCaller) {
  struct Step {
    const char* first;
    const char* last;
    int count;
  };
  // A, B, A: A starts again at 1. Then AB C and A BC run together to the
  // same name and so count as one caller.
  const Step steps[] = {{"ANN", "LEE", 2}, {"BOB", "RAY", 1}, {"ANN", "LEE", 1}, {"ANN", "LEE", 2},
                        {"AB", "C", 1},    {"A", "BC", 2},    {"AB", "C", 3},    {"ABC", "", 4}};
  // The steps share one counter.dat, so a step's count depends on the steps before it and their
  // order matters.
  for (const auto& s : steps) {
    page_as(s.first, s.last);
    EXPECT_EQ(stored_count(), s.count) << s.first << " " << s.last;
    EXPECT_EQ(page_counter.page_count, s.count) << s.first << " " << s.last;
  }
  // The record keeps the names of the caller who first started the run.
  EXPECT_EQ(file_contents("counter.dat"), counter_bytes(4, "AB", "C"));
}

TEST_F(PageCounterTest, NewCallerReplacesTheStoredNames) {
  // An existing record with another name restarts at 1, whereas a missing file starts at 2.
  write_file("counter.dat", counter_bytes(7, "SOMEBODY", "ELSE"));
  page_as("JOHN", "SMITH");
  EXPECT_EQ(file_contents("counter.dat"), counter_bytes(1, "JOHN", "SMITH"));
}

// A record from before the names were made printable still names its
// caller, whose name now comes with dots for the controls; the record is
// written back printable.
TEST_F(PageCounterTest, AStoredNameWithControlsIsTheSameCallerMadePrintable) {
  // ESC, BEL and 0x7F become one dot apiece, so the lengths stay the same. The first page matches
  // the raw record and rewrites it; the second matches the printable one.
  write_file("counter.dat", counter_bytes(2, "EVE\x1b]2;X\x07", "LEE\x7f"));
  page_as("EVE.]2;X.", "LEE.");
  EXPECT_EQ(page_counter.page_count, 3);
  EXPECT_EQ(file_contents("counter.dat"), counter_bytes(3, "EVE.]2;X.", "LEE."));
  page_as("EVE.]2;X.", "LEE.");
  EXPECT_EQ(page_counter.page_count, 4);
}

TEST_F(PageCounterTest, ShortFileIsAReadErrorAndStaysAsItWas) {
  // 100 bytes is less than the 514 of a record, and halt code 100 is the disk read error.
  std::string short_file(100, '\x05');
  write_file("counter.dat", short_file);
  EXPECT_EQ(run_until_halt([this] { page_as("JOHN", "SMITH"); }), 100);
  EXPECT_EQ(file_contents("counter.dat"), short_file);
}

TEST_F(PageCounterTest, EmptyFileIsAReadErrorToo) {
  // An empty file is not treated like a missing one: it stops the door instead of starting a
  // count.
  write_file("counter.dat", "");
  EXPECT_EQ(run_until_halt([this] { page_as("JOHN", "SMITH"); }), 100);
  EXPECT_EQ(file_contents("counter.dat"), "");
}

TEST_F(PageCounterTest, LongerFileIsWrittenBackAsOneRecord) {
  write_file("counter.dat", counter_bytes(3, "JOHN", "SMITH") + std::string(200, 'z'));
  page_as("JOHN", "SMITH");
  EXPECT_EQ(file_contents("counter.dat"), counter_bytes(4, "JOHN", "SMITH"));
}

TEST_F(PageCounterTest, GarbageAfterTheNamesIsIgnored) {
  std::string b = counter_bytes(5, "JOHN", "SMITH");
  // JOHN ends at byte 6, so 7 to 257 is the unused rest of the first slot, up to the length byte
  // at 258. The length bounds the comparison, and the record comes back with zeros there.
  for (int i = 7; i < 258; ++i) b[i] = 'q';
  write_file("counter.dat", b);
  page_as("JOHN", "SMITH");
  EXPECT_EQ(file_contents("counter.dat"), counter_bytes(6, "JOHN", "SMITH"));
}

TEST_F(PageCounterTest, CountStopsAtTheTopInsteadOfTurningNegative) {
  // 32767 is the largest signed 16-bit count; one more would be stored as -32768 and let the
  // caller page on.
  write_file("counter.dat", counter_bytes(32767, "JOHN", "SMITH"));
  page_as("JOHN", "SMITH");
  EXPECT_EQ(stored_count(), 32767);
  EXPECT_EQ(page_counter.page_count, 32767);
}

TEST_F(PageCounterTest, CountBelowOneStartsANewRun) {
  // A damaged disk or another writer; the names are this caller's.
  for (int stored : {-17661, -32768, -1, 0}) {
    // Adding one to the stored value would leave the count below the limit for thousands of pages,
    // so the run restarts at 1 although the names match.
    write_file("counter.dat", counter_bytes(stored, "JOHN", "SMITH"));
    page_as("JOHN", "SMITH");
    EXPECT_EQ(file_contents("counter.dat"), counter_bytes(1, "JOHN", "SMITH")) << stored;
    page_as("JOHN", "SMITH");
    EXPECT_EQ(stored_count(), 2) << stored;
  }
}

// Everything in the door directory but the files a test put there.
std::vector<std::string> directory_names() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("."))
    names.push_back(e.path().filename());
  // A directory iterator gives no fixed order, and the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(PageCounterTest, FullDiskLeavesTheOldRecordAndNoOtherFile) {
  const std::string before = counter_bytes(4, "JOHN", "SMITH");
  // 513 is one byte short of a record, the closest a write can come to succeeding.
  for (std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{513}}) {
    write_file("counter.dat", before);
    {
      // The inner block gives the disk its room back before the next round's write_file needs it.
      // Code 101 is the write error.
      FullDisk disk(room);
      EXPECT_EQ(run_until_halt([this] { page_as("JOHN", "SMITH"); }), 101) << room;
    }
    EXPECT_EQ(file_contents("counter.dat"), before) << room;
    // A replacement file begun before the disk filled up must be gone as well.
    EXPECT_EQ(directory_names(), std::vector<std::string>{"counter.dat"}) << room;
  }
  // No counter.dat yet: none is made, not even an empty one.
  std::filesystem::remove("counter.dat");
  FullDisk disk(100);
  EXPECT_EQ(run_until_halt([this] { page_as("JOHN", "SMITH"); }), 101);
  EXPECT_TRUE(directory_names().empty());
}

TEST_F(PageCounterTest, ReplacementKeepsTheModeAndALinkStaysALink) {
  write_file("counter.dat", counter_bytes(2, "JOHN", "SMITH"));
  ::chmod("counter.dat", 0640);
  page_as("JOHN", "SMITH");
  EXPECT_EQ(stored_count(), 3);
  struct stat st;
  ASSERT_EQ(::stat("counter.dat", &st), 0);
  // The mask drops the file type bits, which st_mode holds together with the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Nodes that share one counter from their own directories; the shared
  // file may not exist yet.
  std::filesystem::create_directory("shared");
  for (bool target_exists : {false, true}) {
    std::filesystem::remove("counter.dat");
    // In the first round the link points at nothing, so the page creates the target with count 2;
    // the second round finds that record and makes it 3. Removing counter.dat takes away the link,
    // not its target.
    std::filesystem::create_symlink("shared/counter.dat", "counter.dat");
    page_as("JOHN", "SMITH");
    EXPECT_TRUE(std::filesystem::is_symlink("counter.dat")) << target_exists;
    EXPECT_EQ(file_contents("shared/counter.dat"),
              counter_bytes(target_exists ? 3 : 2, "JOHN", "SMITH"));
  }
}

TEST_F(PageCounterTest, ANodeWaitingForTheLockReadsTheRecordThatTheOtherNodeLeft) {
  write_file("counter.dat", counter_bytes(5, "JOHN", "SMITH"));
  // The other node holds the lock, sees this one wait for it, then puts a
  // new record in place the way a node does and ends.
  int holding[2];
  // The pipe carries one byte from the child once it has the lock. Without it this process could
  // page before there is a lock to wait for.
  ASSERT_EQ(::pipe(holding), 0);
  pid_t other = ::fork();
  if (other == 0) {
    HeldLock lock("counter.dat");
    char held = lock.held() ? 1 : 0;
    bool told = ::write(holding[1], &held, 1) == 1;
    bool waited = told =
        lock.held() && wait_for_lock_waiters("counter.dat", 1, std::chrono::seconds(20));
    // The count 9 tells the outcomes apart: a node that read before waiting would write 6, one
    // that reads afterwards writes 10.
    std::string next = counter_bytes(9, "JOHN", "SMITH");
    FILE* f = std::fopen("counter.dat.other", "wb");
    bool written = f != nullptr && std::fwrite(next.data(), 1, next.size(), f) == next.size();
    if (f != nullptr) std::fclose(f);
    // A rename puts a different file under the name, so a handle opened earlier would still read
    // the old count of 5.
    bool renamed = written && std::rename("counter.dat.other", "counter.dat") == 0;
    ::_exit(waited && renamed ? 0 : 1);
  }
  ASSERT_GT(other, 0);
  char held = 0;
  ASSERT_EQ(::read(holding[0], &held, 1), 1);
  ::close(holding[0]);
  ::close(holding[1]);
  ASSERT_EQ(held, 1);
  page_as("JOHN", "SMITH");
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  // Exit status 0 means the child saw a waiter on its lock and got its new record in place.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(file_contents("counter.dat"), counter_bytes(10, "JOHN", "SMITH"));
  EXPECT_EQ(directory_names(), std::vector<std::string>{"counter.dat"});
}

// --- the rules ---

class PagingRulesTest : public PageTest {
 protected:
  // With these values a page at an open hour passes, so a test changes just the setting or count
  // it is about.
  PagingRulesTest() {
    page_settings.hours_switch = 'Y';
    page_settings.hours_from = 18;
    page_settings.hours_until = 8;
    page_settings.max_pages = 3;
    page_settings.closed_hours_message = "|12Closed now";
    page_settings.too_many_message = "|14Too many";
    page_settings.press_key_message = "|07Press a key";
    page_counter.page_count = 1;
  }

  // True when the rules let the page through at that hour; a refusal has
  // taken the one key waiting.
  bool passes_at(int hour) {
    pc_.keyboard.type("k");
    int code = run_until_halt([hour] { check_paging_rules(hour); });
    bool passed = code == -1;
    if (passed) {
      EXPECT_EQ(pc_.keyboard.waiting(), 1u) << "hour " << hour;
      // Takes the unused key away, or the next call in an hour loop would find two waiting.
      pc_.keyboard.read_key();
    } else {
      EXPECT_EQ(code, 0) << "hour " << hour;
      EXPECT_EQ(pc_.keyboard.waiting(), 0u) << "hour " << hour;
    }
    return passed;
  }
};

TEST_F(PagingRulesTest, HoursWindowAcrossMidnight) {
  for (int hour = 0; hour < 24; ++hour) {
    // Both edges are open: 18 to 23 and 0 to 8 pass, 9 to 17 are refused.
    bool open = hour >= 18 || hour <= 8;
    EXPECT_EQ(passes_at(hour), open) << "hour " << hour;
  }
}

TEST_F(PagingRulesTest, WindowWithinTheDayNeverRefuses) {
  // The results fit a rule that refuses hours after hours_until and before hours_from. With 9 and
  // 17 no hour is both: 20 is after 17 but not before 9.
  page_settings.hours_from = 9;
  page_settings.hours_until = 17;
  for (int hour = 0; hour < 24; ++hour) EXPECT_TRUE(passes_at(hour)) << "hour " << hour;
}

TEST_F(PagingRulesTest, HoursApplyOnlyWithCapitalY) {
  for (char sw : {'y', 'N', '\r'}) {
    page_settings.hours_switch = sw;
    EXPECT_TRUE(passes_at(12)) << sw;
  }
}

TEST_F(PagingRulesTest, ClosedHoursClearTheScreenAndShowTheMessage) {
  caller_on_line();
  caller_types("x");
  EXPECT_EQ(run_until_halt([] { check_paging_rules(12); }), 0);
  // The line end after the clear puts the message on row 2.
  EXPECT_EQ(caller_got(), "\f\x1b[2J\x1b[H\r\n\x1b[1;31mClosed now");
  EXPECT_TRUE(pc_.fossil.received.empty());
  EXPECT_EQ(screen_row(pc_.screen, 1), "");
  EXPECT_EQ(screen_row(pc_.screen, 2), "Closed now");
  EXPECT_EQ(local_cell(pc_.screen, 1, 2).fore, 12);
}

TEST_F(PagingRulesTest, ClosedHoursComeBeforeTheCount) {
  caller_on_line();
  caller_types("x");
  // Both rules would refuse here, so the missing "Too many" shows which one ran first.
  page_counter.page_count = 9;
  EXPECT_EQ(run_until_halt([] { check_paging_rules(12); }), 0);
  EXPECT_EQ(caller_got().find("Too many"), std::string::npos);
}

TEST_F(PagingRulesTest, TooManyPagesShowBothMessagesWithoutAClear) {
  pc_.screen.write("earlier text\r\n");
  caller_on_line();
  caller_types("x");
  page_counter.page_count = 4;
  EXPECT_EQ(run_until_halt([] { check_paging_rules(20); }), 0);
  EXPECT_EQ(caller_got(), "\x1b[1;33mToo many\r\n\x1b[0;37mPress a key");
  EXPECT_EQ(screen_row(pc_.screen, 1), "earlier text");
  EXPECT_EQ(screen_row(pc_.screen, 2), "Too many");
  EXPECT_EQ(screen_row(pc_.screen, 3), "Press a key");
}

TEST_F(PagingRulesTest, CountAtTheLimitPasses) {
  page_counter.page_count = 3;
  EXPECT_TRUE(passes_at(20));
  page_counter.page_count = 4;
  EXPECT_FALSE(passes_at(20));
}

TEST_F(PagingRulesTest, MaxPagesZeroRefusesEveryPageYetCountsIt) {
  page_settings.max_pages = 0;
  page_settings.hours_switch = 'N';
  door.user_first_name = "NEW";
  door.user_last_name = "CALLER";
  write_file("counter.dat", counter_bytes(2, "JOHN", "SMITH"));
  // The new name replaces JOHN SMITH with a count of 1, which is still more than 0. The record is
  // on disk before the rules halt.
  update_page_counter();
  EXPECT_FALSE(passes_at(12));
  EXPECT_EQ(stored_count(), 1);
}

TEST_F(PagingRulesTest, FirstPageEverIsRefusedWithMaxPagesOne) {
  page_settings.max_pages = 1;
  // With no file the count starts at 2, already over a limit of 1.
  update_page_counter();
  EXPECT_FALSE(passes_at(20));
  EXPECT_EQ(stored_count(), 2);
}

}  // namespace
