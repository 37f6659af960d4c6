// What the drop-file reader tests share: text drop files built from a
// realistic set of lines with single lines changed, and the fixture files
// of tests/data copied into the test's directory under the name a BBS
// package would give them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "door/exit_status.h"
#include "dropfiles/drop_file_cases.h"
#include "dropfiles/drop_readers.h"
#include "support/fixtures.h"
#include "support/test_pc.h"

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
