/*
 * Checks the shared text helpers and the error report that ends the program. The report tests run
 * halt_with_error inside run_until_halt, which hands back the exit status, and then read the test
 * PC's screen, clock and line for what was left behind. The helper tests need no PC: they feed in
 * byte ranges and tables of cases and compare the results. Two limits shape the expected values: a
 * Text holds at most 255 characters, and door_number wraps in 32 bits.
 */
#include <string>
#include <vector>

#include "door/door_context.h"
#include "door/door_text.h"
#include "door/exit_status.h"
#include "platform/pc/runtime.h"
#include "support/test_pc.h"

// The cases below are tables laid out by hand, one case a row.
// clang-format off

namespace {

class DoorTextTest : public DoorTest {};

TEST_F(DoorTextTest, ErrorReportOnTheConsoleThenTheGivenExitStatus) {
  door.quiet_mode = 1;  // the report's bells are not door output
  int code = run_until_halt([] { halt_with_error("Cannot load DOOR.SYS", kExitNoDropFile); });
  EXPECT_EQ(code, kExitNoDropFile);
  EXPECT_EQ(stop_message().view(), "ERROR: Cannot load DOOR.SYS");
  EXPECT_EQ(screen_text(pc_.screen), "ERROR: Cannot load DOOR.SYS");
  EXPECT_EQ(pc_.screen.bells(), 4u);
  EXPECT_EQ(pc_.screen.cursor_row(), 2);  // a line end after the message, none after the bells
  EXPECT_EQ(pc_.screen.cursor_col(), 1);
  EXPECT_EQ(pc_.clock.pauses, std::vector<unsigned>{2000});
  EXPECT_TRUE(pc_.fossil.sent.empty());
}

TEST_F(DoorTextTest, ErrorReportRunsTheExitChain) {
  // Static, so the lambda needs no capture; a repeated run in the same process would find it still
  // true, hence the reset.
  static bool ran;
  ran = false;
  exit_proc = [] { ran = true; };
  EXPECT_EQ(run_until_halt([] { halt_with_error("x", kExitNoDropFile); }), kExitNoDropFile);
  EXPECT_TRUE(ran);
}

// The whole report is cut to 255 characters: 7 for the prefix plus 73 + 80 + 80 + 15 = 248 of the
// 300 letters, wrapped at 80 columns.
TEST_F(DoorTextTest, LongMessageIsCutNotOverrun) {
  std::string message(300, 'm');
  EXPECT_EQ(run_until_halt([&] { halt_with_error(message, kExitNoDropFile); }), kExitNoDropFile);
  EXPECT_EQ(screen_text(pc_.screen), "ERROR: " + std::string(73, 'm') + "\n" +
                                         std::string(80, 'm') + "\n" + std::string(80, 'm') +
                                         "\n" + std::string(15, 'm'));
}

TEST(DropCommon, UpperCopyChangesOnlyAToZ) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Byte 255 stays out, as the cut would drop it from the copy.
  Text upper = upper_copy(all.substr(0, 255));
  for (int b = 0; b < 255; ++b) {
    char expected = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : static_cast<char>(b);
    EXPECT_EQ(upper[static_cast<std::size_t>(b)], expected) << b;
  }
  EXPECT_EQ(upper_copy("john o'neil-smith \xe9").view(), "JOHN O'NEIL-SMITH \xe9");
  EXPECT_EQ(upper_copy(std::string(300, 'a')).view(), std::string(255, 'A'));
  EXPECT_EQ(upper_copy("").view(), "");
}

TEST(DropCommon, PrintableCopyTurnsOnlyControlsAndDelIntoDots) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Two halves of 128, since all 256 bytes at once would be cut and fail the size check.
  for (std::string_view half : {std::string_view(all).substr(0, 128), std::string_view(all).substr(128)}) {
    Text shown = printable_copy(half);
    ASSERT_EQ(shown.size(), half.size());
    for (std::size_t i = 0; i < half.size(); ++i) {
      // A plain char may be signed; 0x8E would then be negative, pass b < 32 and wrongly be
      // expected as a dot.
      auto b = static_cast<unsigned char>(half[i]);
      char expected = (b < 32 || b == 127) ? '.' : half[i];
      EXPECT_EQ(shown[i], expected) << int(b);
      EXPECT_EQ(printable_char(half[i]), expected) << int(b);
    }
  }
  // Only the ESC and BEL bytes become dots; the rest of each sequence stays as ordinary text.
  EXPECT_EQ(printable_copy("Eve\x1b]2;PWNED\x07\x1b[2J").view(), "Eve.]2;PWNED..[2J");
  EXPECT_EQ(printable_copy("ANNE MARIE O'NEIL-SMITH \x8e").view(), "ANNE MARIE O'NEIL-SMITH \x8e");
  EXPECT_EQ(printable_copy(std::string(300, '\x1b')).view(), std::string(255, '.'));
  EXPECT_EQ(printable_copy("EVE \x1b]2;PWNED\x07\x1b[2J").view(), "EVE .]2;PWNED..[2J");
  EXPECT_EQ(printable_copy("ANNE LEE").view(), "ANNE LEE");
}

TEST(DropCommon, IntText) {
  EXPECT_EQ(int_text(0).view(), "0");
  EXPECT_EQ(int_text(7).view(), "7");
  EXPECT_EQ(int_text(100).view(), "100");
  EXPECT_EQ(int_text(65535).view(), "65535");
}

// Spaces may lead, then a sign, then $ for hex, so -$10 is -16. A character that does not fit
// makes the whole result 0 rather than keeping the digits before it: 42x gives 0, not 42.
TEST(DropCommon, NumberRule) {
  struct Case {
    // A std::string, because one row holds a NUL after its 5; a C string would end there and read
    // as a valid 5.
    std::string text;
    long value;
  } cases[] = {
      {"0", 0},          {"42", 42},         {"   42", 42},        {"+42", 42},
      {"-42", -42},      {"$3C", 60},        {"$3c", 60},         {"-$10", -16},
      {"$FFFF", 65535},  {"300", 300},       {"2400", 2400},
      {"42 ", 0},        {"4 2", 0},         {"42x", 0},          {"x42", 0},
      {"", 0},           {"   ", 0},         {"+", 0},            {"-", 0},
      {"$", 0},          {"$G", 0},          {"3C", 0},           {"- 5", 0},
      {"\t5", 0},        {"5\t", 0},         {"1.5", 0},          {std::string("5\0", 2), 0},
      {"4294967295", -1},  // 32-bit wrap: a word field keeps 65535
      {"4294967296", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(door_number(c.text), c.value);
  }
  // Any length of digits wraps in 32 bits: 10^10000 is a multiple of 2^32,
  // so 10^10000 - 1 leaves all ones.
  EXPECT_EQ(door_number(std::string(10000, '9')), -1);
}

}  // namespace
