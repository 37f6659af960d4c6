// What the drop-file reader tests share: text drop files built from a
// realistic set of lines with single lines changed, and the fixture files
// of tests/data copied into the test's directory under the name a BBS
// package would give them.
#pragma once

#include <string>
#include <vector>

#include "door/door_context.h"
#include "support/test_pc.h"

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
