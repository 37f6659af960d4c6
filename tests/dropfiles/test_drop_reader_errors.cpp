// What every reader does with a drop file it cannot use: a missing file or a
// directory in its place gives the reader's own message, and a file of any
// content ends with the caller's data or a runtime error stop.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "door/exit_status.h"
#include "dropfiles/drop_file_test.h"
#include "dropfiles/drop_readers.h"

namespace {

struct ReaderCase {
  const char* name;
  void (*read)();
  const char* file;          // the name the reader looks for
  const char* announcement;  // nullptr: the reader prints none
  const char* message;
  bool binary;
};

const ReaderCase kReaders[] = {
    {"dorinfo", read_dorinfo_def, "DORINFO1.DEF", nullptr, "Can't open DORINFO1.DEF", false},
    {"pcboard12", read_pcboard_sys_v12, "PCBOARD.SYS", nullptr,
     "Can't read system file PCBOARD.SYS", true},
    {"pcboard14", read_pcboard_sys_v14, "PCBoard.Sys", nullptr,
     "... Unable to open pcboard.sys file...", true},
    {"chain", read_chain_txt, "chain.txt", "Opening file \"Chain.txt\"",
     "Error in opening \"Chain.txt\"", false},
    {"callinfo", read_callinfo_bbs, "callinfo.bbs", "Opening file \"Callinfo.bbs\".",
     "Error in opening \"Callinfo.bbs\"", false},
    {"doorsys", read_door_sys, "DOOR.SYS", "Opening \"DOOR.SYS\".", "Cannot load DOOR.SYS", false},
    {"info", read_info_bbs, "info.bbs", "Opening file \"info.bbs\"",
     "Error in opening \"info.bbs\"", false},
    {"sfdoors", read_sfdoors_dat, "SFDOORS.DAT", "Opening \"SFDOORS.DAT\".",
     "Cannot load SFDOORS.DAT", false},
    {"jumper", read_jumper_dat, "JUMPER.DAT", "Opening JUMPER.DAT", "Cannot open JUMPER.DAT",
     false},
    {"door32", read_door32_sys, "door32.sys", "Opening \"DOOR32.SYS\".", "Cannot load DOOR32.SYS",
     false},
};

class DropReaderErrorsTest : public DoorTest {
 protected:
  void fresh_machine() {
    pc_.screen.reset(25);
    pc_.clock.pauses.clear();
    door = DoorContext{};
  }
  void expect_error_report(const ReaderCase& r, unsigned bells_before) {
    std::string expected = r.announcement ? std::string(r.announcement) + "\n" : "";
    expected += std::string("ERROR: ") + r.message;
    EXPECT_EQ(screen_text(pc_.screen), expected);
    EXPECT_EQ(pc_.screen.bells() - bells_before, 4u);
    EXPECT_EQ(pc_.clock.pauses, std::vector<unsigned>{2000});
  }
};

TEST_F(DropReaderErrorsTest, MissingFileGivesTheReadersOwnMessage) {
  for (const ReaderCase& r : kReaders) {
    SCOPED_TRACE(r.name);
    fresh_machine();
    unsigned bells = pc_.screen.bells();
    EXPECT_EQ(run_until_halt(r.read), kExitNoDropFile);
    expect_error_report(r, bells);
  }
}

TEST_F(DropReaderErrorsTest, DirectoryInPlaceOfTheFileCannotBeOpened) {
  for (const ReaderCase& r : kReaders) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(mkdir(r.file, 0755), 0);
    fresh_machine();
    unsigned bells = pc_.screen.bells();
    EXPECT_EQ(run_until_halt(r.read), kExitNoDropFile);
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
  for (const ReaderCase& r : kReaders) {
    for (const Content& c : contents) {
      SCOPED_TRACE(std::string(r.name) + ": " + c.name);
      fresh_machine();
      write_file(r.file, c.bytes);
      int code = run_until_halt(r.read);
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
