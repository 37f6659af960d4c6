// Settings and counter files of any content: a page, the door's own message
// or its report of a damaged file, never a crash, a hang or a broken counter.dat.
#include <cstdint>
#include <random>
#include <string>

#include "door/door_context.h"
#include "door/exit_status.h"
#include "page/page_counter.h"
#include "page/page_settings.h"
#include "page/page_support.h"

namespace {

class PageBadInputTest : public PageTest {};

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

TEST_F(PageBadInputTest, SettingsOfAnyContentReadOrStopWithTheirNumber) {
  const std::pair<const char*, std::string> cases[] = {
      {"binary", random_bytes(4000, 1)},
      {"NUL bytes", std::string(600, '\0')},
      {"one 10000-character line", std::string(10000, 'p')},
      {"no line ends", "./player 2 a b 3"},
      {"numbers with NULs", "./p\r\n0\r\n5\0\r\n"},
      {"Ctrl-Z first", "\x1a./p\r\n"},
      {"huge sound count", "./p\r\n30000\r\n" + std::string(200, 'x') + "\r\n"},
      {"10000 blank lines", std::string(10000, '\n')},
  };
  for (const auto& [what, bytes] : cases) {
    write_file("tindrel.cfg", bytes);
    pc_.keyboard.type("x");  // the key the report waits for
    int code = run_until_halt(read_page_settings);
    EXPECT_TRUE(code == -1 || code == kExitBadConfiguration) << what << " halted " << code;
  }
}

TEST_F(PageBadInputTest, CounterOfAnyLengthIsReadAsOneRecordOrStopsUntouched) {
  door.user_first_name = "ANN";
  door.user_last_name = "LEE";
  for (std::size_t length : {0u, 1u, 2u, 257u, 513u, 514u, 515u, 1028u, 10000u}) {
    std::string before = random_bytes(length, static_cast<unsigned>(length));
    write_file("counter.dat", before);
    int code = run_until_halt(update_page_counter);
    std::string after = file_contents("counter.dat");
    if (length < 514) {
      EXPECT_EQ(code, kDiskReadError) << length;
      EXPECT_EQ(after, before) << length;
    } else {
      EXPECT_EQ(code, -1) << length;
      ASSERT_EQ(after.size(), 514u) << length;
      // Whatever the old slots held, the record now names this caller.
      EXPECT_EQ(after.substr(2, 4), std::string("\x03"
                                                "ANN",
                                                4))
          << length;
    }
  }
}

}  // namespace
