// What every reader does with a drop file it cannot use: a missing file or a
// directory in its place gives the reader's own message, and a file of any
// content ends with the caller's data or a runtime error stop.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "door/exit_status.h"
#include "dropfiles/drop_file_test.h"

namespace {

class DropReaderErrorsTest : public DoorTest {
 protected:
  void fresh_machine() {
    pc_.screen.reset(25);
    pc_.clock.pauses.clear();
    door = DoorContext{};
  }
  void expect_error_report(const DropFileCase& r, unsigned bells_before) {
    std::string expected = r.announcement ? std::string(r.announcement) + "\n" : "";
    expected += std::string("ERROR: ") + r.message;
    EXPECT_EQ(screen_text(pc_.screen), expected);
    EXPECT_EQ(pc_.screen.bells() - bells_before, 4u);
    EXPECT_EQ(pc_.clock.pauses, std::vector<unsigned>{2000});
  }
};

TEST_F(DropReaderErrorsTest, MissingFileGivesTheReadersOwnMessage) {
  for (const DropFileCase& r : kDropFileCases) {
    SCOPED_TRACE(r.name);
    fresh_machine();
    unsigned bells = pc_.screen.bells();
    EXPECT_EQ(run_until_halt(r.reader()), kExitNoDropFile);
    expect_error_report(r, bells);
  }
}

TEST_F(DropReaderErrorsTest, DirectoryInPlaceOfTheFileCannotBeOpened) {
  for (const DropFileCase& r : kDropFileCases) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(mkdir(r.file, 0755), 0);
    fresh_machine();
    unsigned bells = pc_.screen.bells();
    EXPECT_EQ(run_until_halt(r.reader()), kExitNoDropFile);
    expect_error_report(r, bells);
    rmdir(r.file);
  }
}

std::string pseudo_random_bytes(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// Text readers always end with the caller's data: a short or strange file is
// read as empty lines. PCBOARD.SYS stops with the disk read error (100) when
// it holds less than one record.
TEST_F(DropReaderErrorsTest, AnyContentEndsWithDataOrARuntimeStop) {
  struct Content {
    const char* name;
    std::string bytes;
  } contents[] = {
      {"empty", ""},
      {"one byte", "1"},
      {"NUL bytes", std::string(300, '\0')},
      {"binary", pseudo_random_bytes(4096)},
      {"long lines",
       std::string(10000, 'A') + "\r\n" + std::string(10000, ' ') + "\n" + std::string(10000, '9')},
      {"bare CRs", std::string(100, '\r')},
  };
  for (const DropFileCase& r : kDropFileCases) {
    for (const Content& c : contents) {
      SCOPED_TRACE(std::string(r.name) + ": " + c.name);
      fresh_machine();
      write_file(r.file, c.bytes);
      int code = run_until_halt(r.reader());
      if (r.binary && c.bytes.size() < 128)
        EXPECT_EQ(code, 100);
      else
        EXPECT_EQ(code, -1);
      EXPECT_LE(door.user_first_name.size(), 30u);
      std::remove(r.file);
    }
  }
}

}  // namespace
