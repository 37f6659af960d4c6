// What the drop-file reader tests share: text drop files built from a
// realistic set of lines with single lines changed, and the fixture files
// of tests/data copied into the test's directory under the name a BBS
// package would give them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "door/exit_status.h"
#include "dropfiles/drop_readers.h"
#include "support/fixtures.h"
#include "support/test_pc.h"

// Every BBS type whose reader reads a file, with what its reader looks for
// and says when the file is not there. The dispatch test checks that no
// such type of BBS_TYPES is missing here.
struct DropFileCase {
  const char* name;
  BbsType type;
  const char* file;          // the name the reader looks for
  const char* announcement;  // nullptr: the reader prints none
  const char* message;       // after "ERROR: "
  bool binary;
  int time_line;  // the line of the minutes (CHAIN.TXT: seconds) left; 0 for a record
  // The reader's unit, src/dropfiles/<unit>.cpp, with its tests in
  // tests/dropfiles/test_<unit>.cpp; its parser, fuzz/fuzz_<parser>.cpp, whose
  // fixtures are tests/data/<parser>_*.
  const char* unit;
  const char* parser;
  DropReader reader() const { return BBS_TYPES[static_cast<std::size_t>(type)].reader; }
};

// clang-format off
inline const DropFileCase kDropFileCases[] = {
    {"qbbs", BbsType::Qbbs, "DORINFO1.DEF", nullptr, "Can't open DORINFO1.DEF", false, 12, "dorinfo_def", "dorinfo_def"},
    {"rbbs", BbsType::Rbbs, "DORINFO1.DEF", nullptr, "Can't open DORINFO1.DEF", false, 12, "dorinfo_def", "dorinfo_def"},
    {"pcboard12", BbsType::Pcboard12, "PCBOARD.SYS", nullptr, "Can't read system file PCBOARD.SYS", true, 0, "pcboard_sys", "pcboard_sys_v12"},
    {"pcboard14", BbsType::Pcboard14, "PCBoard.Sys", nullptr, "... Unable to open pcboard.sys file...", true, 0, "pcboard_sys", "pcboard_sys_v14"},
    {"chain", BbsType::Wwiv, "chain.txt", "Opening file \"Chain.txt\"", "Error in opening \"Chain.txt\"", false, 16, "chain_txt", "chain_txt"},
    {"callinfo", BbsType::Wildcat, "callinfo.bbs", "Opening file \"Callinfo.bbs\".", "Error in opening \"Callinfo.bbs\"", false, 5, "callinfo_bbs", "callinfo_bbs"},
    {"doorsys", BbsType::DoorSys, "DOOR.SYS", "Opening \"DOOR.SYS\".", "Cannot load DOOR.SYS", false, 19, "door_sys", "door_sys"},
    {"info", BbsType::Phoenix, "info.bbs", "Opening file \"info.bbs\"", "Error in opening \"info.bbs\"", false, 7, "info_bbs", "info_bbs"},
    {"sfdoors", BbsType::Spitfire, "SFDOORS.DAT", "Opening \"SFDOORS.DAT\".", "Cannot load SFDOORS.DAT", false, 7, "sfdoors_dat", "sfdoors_dat"},
    {"jumper", BbsType::TwoAm, "JUMPER.DAT", "Opening JUMPER.DAT", "Cannot open JUMPER.DAT", false, 8, "jumper_dat", "jumper_dat"},
    {"door32", BbsType::Door32, "door32.sys", "Opening \"DOOR32.SYS\".", "Cannot load DOOR32.SYS", false, 9, "door32_sys", "door32_sys"},
};
// clang-format on

// A reader run as read_drop_file runs it (read_caller), on from_ (the test's
// directory, node 1), its record kept in caller_: no global is read or
// written.
class DropReaderTest : public DoorTest {
 protected:
  // -1 when the reader returned, else the exit status it stopped with.
  int run(DropReader reader) {
    caller_ = CallerRecord{};
    return run_until_halt([&] { caller_ = read_caller(reader, from_); });
  }
  // A read that must return.
  void read_ok(DropReader reader) { EXPECT_EQ(run(reader), -1) << screen_text(pc_.screen); }

  DropSource from_;
  CallerRecord caller_;
};

struct DropText {
  std::vector<std::string> lines;

  // Line n (1-based) replaced; a file too short for it grows with empty lines.
  DropText with(std::size_t n, const std::string& text) const {
    DropText copy = *this;
    if (copy.lines.size() < n) copy.lines.resize(n);
    copy.lines[n - 1] = text;
    return copy;
  }
  // Only the first n lines.
  DropText first(std::size_t n) const {
    DropText copy = *this;
    if (copy.lines.size() > n) copy.lines.resize(n);
    return copy;
  }
  std::string bytes(const char* line_end = "\r\n") const {
    std::string all;
    for (const std::string& l : lines) all += l + line_end;
    return all;
  }
};

inline void copy_fixture(const std::string& name, const std::string& as,
                         LineEnds ends = LineEnds::AsWritten) {
  std::string bytes = fixture_bytes(name, ends);
  ASSERT_FALSE(bytes.empty()) << "missing fixture " << name;
  write_file(as, bytes);
}
