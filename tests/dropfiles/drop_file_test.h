// What the drop-file reader tests share: text drop files built from a
// realistic set of lines with single lines changed, and the fixture files
// of tests/data copied into the test's directory under the name a BBS
// package would give them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "door/door_context.h"
#include "dropfiles/drop_readers.h"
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
  DropReader reader() const { return BBS_TYPES[static_cast<std::size_t>(type)].reader; }
};

// clang-format off
inline const DropFileCase kDropFileCases[] = {
    {"qbbs", BbsType::Qbbs, "DORINFO1.DEF", nullptr, "Can't open DORINFO1.DEF", false},
    {"rbbs", BbsType::Rbbs, "DORINFO1.DEF", nullptr, "Can't open DORINFO1.DEF", false},
    {"pcboard12", BbsType::Pcboard12, "PCBOARD.SYS", nullptr, "Can't read system file PCBOARD.SYS", true},
    {"pcboard14", BbsType::Pcboard14, "PCBoard.Sys", nullptr, "... Unable to open pcboard.sys file...", true},
    {"chain", BbsType::Wwiv, "chain.txt", "Opening file \"Chain.txt\"", "Error in opening \"Chain.txt\"", false},
    {"callinfo", BbsType::Wildcat, "callinfo.bbs", "Opening file \"Callinfo.bbs\".", "Error in opening \"Callinfo.bbs\"", false},
    {"doorsys", BbsType::DoorSys, "DOOR.SYS", "Opening \"DOOR.SYS\".", "Cannot load DOOR.SYS", false},
    {"info", BbsType::Phoenix, "info.bbs", "Opening file \"info.bbs\"", "Error in opening \"info.bbs\"", false},
    {"sfdoors", BbsType::Spitfire, "SFDOORS.DAT", "Opening \"SFDOORS.DAT\".", "Cannot load SFDOORS.DAT", false},
    {"jumper", BbsType::TwoAm, "JUMPER.DAT", "Opening JUMPER.DAT", "Cannot open JUMPER.DAT", false},
    {"door32", BbsType::Door32, "door32.sys", "Opening \"DOOR32.SYS\".", "Cannot load DOOR32.SYS", false},
};
// clang-format on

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

inline std::string fixture_bytes(const std::string& name) {
  return file_contents(std::string(TINDREL_TEST_DATA) + "/" + name);
}

inline void copy_fixture(const std::string& name, const std::string& as) {
  std::string bytes = fixture_bytes(name);
  ASSERT_FALSE(bytes.empty()) << "missing fixture " << name;
  write_file(as, bytes);
}
