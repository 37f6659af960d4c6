// The lists the docs keep for the sysop and the engineer, checked against
// the code's tables and the tree: the README's BBSTYPE table and its count
// of formats, the BBSTYPE words in the example control file's comment, and
// HACKING.md's code map.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dropfiles/drop_readers.h"
#include "support/test_pc.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = TINDREL_SOURCE_DIR;

// A missing or empty file fails the calling test here, but EXPECT lets the run go on, so callers
// still get a string and must cope with an empty one.
std::string read_doc(const char* name) {
  std::string text = file_contents((kRoot / name).string());
  EXPECT_FALSE(text.empty()) << name;
  return text;
}

// Splits at each newline and drops it. The loop runs while at <= size, so text ending in a newline
// gives one last empty line: "a\n" becomes "a" and "", and empty text gives a single empty line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The texts between backticks.
std::vector<std::string> quoted(const std::string& text) {
  std::vector<std::string> found;
  // The search resumes after the closing backtick, so a closing mark is never taken for the next
  // opening one. An opening mark without a partner ends the scan and its text is dropped.
  for (std::size_t at = text.find('`'); at != std::string::npos;) {
    std::size_t end = text.find('`', at + 1);
    if (end == std::string::npos) break;
    found.push_back(text.substr(at + 1, end - at - 1));
    at = text.find('`', end + 1);
  }
  return found;
}

bool is_console_logon(DropReader r) {
  return r == logon_maint || r == logon_local || r == logon_sysop;
}

// A row can leave some of its word slots empty; those are skipped, or the empty string would count
// as a word the docs have to list.
std::set<std::string> bbs_type_words() {
  std::set<std::string> words;
  for (const BbsTypeRow& row : BBS_TYPES)
    for (std::string_view w : row.words)
      if (!w.empty()) words.insert(std::string(w));
  return words;
}

const BbsTypeRow* row_of_word(const std::string& word) {
  for (const BbsTypeRow& row : BBS_TYPES)
    for (std::string_view w : row.words)
      if (w == word) return &row;
  return nullptr;
}

std::string plain_text(const std::string& text) {
  std::string s;
  for (std::size_t n = 0; n < text.size(); ++n)
    if (text[n] != '`') s += text[n];
  return s;
}

TEST(DocsLists, ReadmeBbsTypeTableHasEveryWordWithItsDropFile) {
  std::vector<std::string> lines = lines_of(read_doc("README.md"));
  auto head = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("| `BBSTYPE` | drop file", 0) == 0;
  });
  ASSERT_NE(head, lines.end()) << "README.md has no BBSTYPE table";
  std::set<std::string> listed;
  // Adding 2 steps over the heading and the rule beneath it. The table ends at the first line that
  // does not begin with "| ".
  for (auto it = head + 2; it != lines.end() && it->rfind("| ", 0) == 0; ++it) {
    // Starting at 2 passes the row's own leading bar. In "| `A` | F.SYS |" the split is at 5, so
    // the words come from the first five characters and the drop file's cell starts at 8.
    std::size_t split = it->find(" | ", 2);
    ASSERT_NE(split, std::string::npos) << *it;
    const std::string what = it->substr(split + 3);
    for (const std::string& word : quoted(it->substr(0, split))) {
      SCOPED_TRACE(word);
      listed.insert(word);
      const BbsTypeRow* row = row_of_word(word);
      ASSERT_NE(row, nullptr) << "README.md lists a BBSTYPE word the door does not know";
      // Rows read by a console logon are held only to having a known word; the drop file's name is
      // looked for in the others.
      if (!is_console_logon(row->reader)) {
        EXPECT_NE(plain_text(what).find(std::string(row->drop_file_name)), std::string::npos)
            << "README.md's row does not name " << row->drop_file_name;
      }
    }
  }
  // The loop caught words the table does not have; comparing whole sets also catches words the
  // README leaves out.
  EXPECT_EQ(listed, bbs_type_words());
}

TEST(DocsLists, ReadmeCountsTheFormatsAndTheLogons) {
  const char* kNumbers[] = {"zero",     "one",      "two",      "three",   "four",    "five",
                            "six",      "seven",    "eight",    "nine",    "ten",     "eleven",
                            "twelve",   "thirteen", "fourteen", "fifteen", "sixteen", "seventeen",
                            "eighteen", "nineteen", "twenty"};
  std::size_t formats = 0, logons = 0;
  for (const BbsTypeRow& row : BBS_TYPES) {
    // A row without a reader counts neither as a format nor as a logon.
    if (row.reader == nullptr) continue;
    (is_console_logon(row.reader) ? logons : formats) += 1;
  }
  // kNumbers ends at index 20, so a larger count must stop the test before it is used as an index
  // below.
  ASSERT_LE(formats, 20u);
  const std::string readme = plain_text(read_doc("README.md"));
  std::string one_line;
  // Newlines become spaces so that a phrase wrapped over two lines of the README is still found.
  for (char c : readme) one_line += c == '\n' ? ' ' : c;
  EXPECT_NE(one_line.find(std::string(kNumbers[formats]) + " BBS drop-file formats"),
            std::string::npos)
      << "README.md does not say " << kNumbers[formats] << " BBS drop-file formats";
  EXPECT_NE(one_line.find(std::string(kNumbers[logons]) + " console logons"), std::string::npos)
      << "README.md does not say " << kNumbers[logons] << " console logons";
}

// The comment above BBSTYPE in examples/tindrel.ctl: every word outside the
// parentheses that is written in capitals is a BBSTYPE word, and every
// BBSTYPE word is there.
TEST(DocsLists, ExampleControlFileNamesEveryBbsTypeWord) {
  std::vector<std::string> lines = lines_of(read_doc("examples/tindrel.ctl"));
  auto start = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("; Which drop file the BBS writes:", 0) == 0;
  });
  ASSERT_NE(start, lines.end()) << "examples/tindrel.ctl has no list of BBSTYPE words";
  std::string comment = start->substr(start->find(':') + 1);
  for (auto it = start + 1; it != lines.end() && it->rfind(";", 0) == 0; ++it)
    comment += " " + it->substr(1);

  std::set<std::string> listed;
  int depth = 0;
  std::string word;
  // Ends the word gathered so far. Digits may be part of it, but it needs a capital and no small
  // letter: "AB2" is listed, "The" and "42" are not.
  auto take = [&] {
    bool capitals = !word.empty() && std::none_of(word.begin(), word.end(), [](char c) {
      return c >= 'a' && c <= 'z';
    }) && std::any_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (depth == 0 && capitals) listed.insert(word);
    word.clear();
  };
  for (char c : comment) {
    bool part = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (part) {
      word += c;
      continue;
    }
    // The word is judged before the depth changes, so in "AB(CD)" AB is taken at depth 0 and CD,
    // still at depth 1 when the bracket closes, is left out.
    take();
    if (c == '(') ++depth;
    if (c == ')') --depth;
  }
  // No separator follows a word that ends the comment, so it is taken here.
  take();
  EXPECT_EQ(listed, bbs_type_words());
}

// HACKING.md's code map: a line per file under its folder's heading.
std::set<std::string> code_map_paths() {
  std::vector<std::string> lines = lines_of(read_doc("HACKING.md"));
  auto it = std::find(lines.begin(), lines.end(), "## Code map");
  EXPECT_NE(it, lines.end()) << "HACKING.md has no code map";
  if (it == lines.end()) return {};
  it = std::find(it, lines.end(), "```");
  std::set<std::string> paths;
  std::string folder;
  for (++it; it != lines.end() && *it != "```"; ++it) {
    if (it->empty()) continue;
    // An unindented line sets the folder for the indented ones after it: "src/door/" and then "
    // port.h  text" give "src/door/port.h". The "./" heading is cleared because the paths compared
    // with these carry no such prefix.
    if ((*it)[0] != ' ') {
      folder = it->substr(0, it->find(' '));
      if (folder == "./") folder.clear();
      continue;
    }
    std::size_t at = it->find_first_not_of(' ');
    paths.insert(folder + it->substr(at, it->find(' ', at) - at));
  }
  return paths;
}

// What .gitignore keeps out of the tree below a folder: its anchored
// entries (a folder, or a name with a wildcard), such as what a package
// build run in the tree leaves in debian/ or a fuzz run in fuzz/.
bool ignored_by_git(const std::string& path) {
  for (const std::string& entry : lines_of(read_doc(".gitignore"))) {
    if (entry.empty() || entry[0] != '/') continue;
    std::string pattern = entry.substr(1);
    if (pattern.back() == '/') pattern += '*';
    if (fnmatch(pattern.c_str(), path.c_str(), 0) == 0) return true;
  }
  return false;
}

// Every file of the folders the map covers: the program, its tests, benches
// and fuzzers, the examples, the manual and the packaging.
TEST(DocsLists, CodeMapNamesEveryFileAndNoneThatIsGone) {
  const std::set<std::string> mapped = code_map_paths();
  ASSERT_FALSE(mapped.empty());
  for (const char* top : {"src", "tests", "fuzz", "bench", "examples", "doc", "debian"})
    for (const auto& e : fs::recursive_directory_iterator(kRoot / top)) {
      if (!e.is_regular_file()) continue;
      std::string path = fs::relative(e.path(), kRoot).generic_string();
      if (ignored_by_git(path)) continue;
      EXPECT_TRUE(mapped.count(path)) << "HACKING.md's code map does not name " << path;
    }
  for (const std::string& path : mapped)
    EXPECT_TRUE(fs::exists(kRoot / path))
        << "HACKING.md's code map names " << path << ", which is gone";
}

}  // namespace
