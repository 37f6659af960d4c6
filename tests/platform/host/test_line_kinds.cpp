// The README and the manual page list the kinds of caller's line and what
// TINDREL_TELNET=auto means on each; both are held to the table the door
// opens lines by, as is HACKING's code map, so a new kind is not done until
// the sysop and the next engineer can read of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/line_kinds.h"

namespace {

std::string source_file(const std::string& name) {
  std::ifstream in(std::string(TINDREL_TEST_DATA) + "/../../" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool is_device_path(const LineKind& kind) { return *kind.form == '\0'; }

// How the docs quote a kind when they name it by its value: `stdio`, `fd:`
// (the rest may follow, `fd:N`).
std::string quoted(const LineKind& kind) {
  std::string form = kind.form;
  return "`" + form + (form.back() == ':' ? "" : "`");
}

// The second cell of the README's table row for a variable.
std::string readme_cell(const std::string& readme, const std::string& variable_cell) {
  std::size_t row = readme.find("\n| " + variable_cell + " |");
  if (row == std::string::npos) return "";
  std::size_t start = row + 4 + variable_cell.size();
  std::size_t end = readme.find(" |", start);
  return readme.substr(start, end - start);
}

// A manual page entry as text: from the line that names the variable to the
// next paragraph, the font macros' words run together as they are shown.
std::string man_entry(const std::string& page, const std::string& heading) {
  std::size_t at = page.find("\n" + heading + "\n");
  if (at == std::string::npos) return "";
  std::istringstream lines(page.substr(at + heading.size() + 2));
  std::string text, line;
  while (std::getline(lines, line) && line.rfind(".TP", 0) != 0) {
    if (line.rfind(".", 0) == 0) {
      std::size_t space = line.find(' ');
      std::string words = space == std::string::npos ? "" : line.substr(space + 1);
      std::string shown;
      for (char c : words)
        if (c != ' ' && c != '"') shown += c;
      text += shown + " ";
    } else {
      text += line + " ";
    }
  }
  return text;
}

TEST(LineKindDocsTest, TheReadmeNamesEveryKindOfLineAndNoOther) {
  std::string readme = source_file("README.md");
  ASSERT_FALSE(readme.empty());
  std::string kinds = readme_cell(readme, "`TINDREL_COM1` .. `TINDREL_COM4`");
  ASSERT_FALSE(kinds.empty()) << "no TINDREL_COMn row in the README's table";
  for (std::size_t i = 0; i < kLineKindCount; ++i) {
    const LineKind& kind = kLineKinds[i];
    std::string named =
        is_device_path(kind) ? std::string(kind.doc_form) : "`" + std::string(kind.doc_form) + "`";
    EXPECT_NE(kinds.find(named), std::string::npos) << named << " in: " << kinds;
    EXPECT_NE(kinds.find(named + " (" + kind.doc_what + ")"), std::string::npos)
        << named << " (" << kind.doc_what << ") in: " << kinds;
  }
  // Every value the row quotes is a kind of line.
  for (std::size_t at = kinds.find('`'); at != std::string::npos;
       at = kinds.find('`', kinds.find('`', at + 1) + 1)) {
    std::string value = kinds.substr(at + 1, kinds.find('`', at + 1) - at - 1);
    bool known = false;
    for (std::size_t i = 0; i < kLineKindCount; ++i)
      known = known || value == kLineKinds[i].doc_form;
    EXPECT_TRUE(known) << "`" << value << "` is no kind of line in the table";
  }

  // What auto means: on for the kinds that speak telnet on a socket, off for
  // the rest.
  std::string telnet = readme_cell(readme, "`TINDREL_TELNET`");
  ASSERT_FALSE(telnet.empty()) << "no TINDREL_TELNET row in the README's table";
  std::size_t off = telnet.find("off for");
  ASSERT_NE(off, std::string::npos) << telnet;
  for (std::size_t i = 0; i < kLineKindCount; ++i) {
    const LineKind& kind = kLineKinds[i];
    if (is_device_path(kind)) continue;
    std::size_t named = telnet.find(quoted(kind));
    ASSERT_NE(named, std::string::npos) << quoted(kind) << " in: " << telnet;
    EXPECT_EQ(named < off, kind.under_auto == AutoTelnet::OnASocket) << quoted(kind);
  }
}

TEST(LineKindDocsTest, TheManualPageNamesEveryKindOfLine) {
  std::string page = source_file("doc/tindrel.1.in");
  ASSERT_FALSE(page.empty());
  std::string kinds = lower(man_entry(page, ".BR TINDREL_COM1 \" .. \" TINDREL_COM4"));
  ASSERT_FALSE(kinds.empty()) << "no TINDREL_COMn entry in the manual page";
  for (std::size_t i = 0; i < kLineKindCount; ++i) {
    const LineKind& kind = kLineKinds[i];
    std::string named = lower(std::string(kind.doc_form) + " (" + kind.doc_what + ")");
    EXPECT_NE(kinds.find(named), std::string::npos) << named << " in: " << kinds;
  }

  std::string telnet = man_entry(page, ".B TINDREL_TELNET");
  std::size_t off = telnet.find("off for");
  ASSERT_NE(off, std::string::npos) << telnet;
  for (std::size_t i = 0; i < kLineKindCount; ++i) {
    const LineKind& kind = kLineKinds[i];
    if (is_device_path(kind)) continue;
    std::size_t named = telnet.find(kind.form);
    ASSERT_NE(named, std::string::npos) << kind.form << " in: " << telnet;
    EXPECT_EQ(named < off, kind.under_auto == AutoTelnet::OnASocket) << kind.form;
  }
}

// HACKING's code map lists the kinds on the line of the table's unit, in
// the table's order and by the forms the docs write.
TEST(LineKindDocsTest, TheCodeMapNamesEveryKindOfLine) {
  std::string hacking = source_file("HACKING.md");
  std::size_t at = hacking.find("\n  line_kinds.cpp ");
  ASSERT_NE(at, std::string::npos) << "no code map line for line_kinds.cpp in HACKING.md";
  std::string line = hacking.substr(at + 1, hacking.find('\n', at + 1) - at - 1);
  std::size_t open = line.find("openers (");
  ASSERT_NE(open, std::string::npos) << line;
  open += std::string("openers (").size();
  std::string listed = line.substr(open, line.find(')', open) - open);
  std::string kinds;
  for (std::size_t i = 0; i < kLineKindCount; ++i)
    kinds += (i == 0 ? "" : ", ") + std::string(kLineKinds[i].doc_form);
  EXPECT_EQ(listed, kinds) << line;
}

}  // namespace
