// The notifier's settings, TINDREL_NOTIFY_*, are the ones its code reads:
// its table of channels names each of them, and its header, the README and
// the manual page name each and none that is gone. The example notify.conf
// names none that is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/test_pc.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = TINDREL_SOURCE_DIR;

using Names = std::set<std::string>;

std::string read_file(const char* name) {
  std::string text = file_contents((kRoot / name).string());
  EXPECT_FALSE(text.empty()) << name;
  return text;
}

// Every setting named in the text; "TINDREL_NOTIFY_*", the family's name,
// is none.
Names settings_in(const std::string& text) {
  static const std::regex kSetting("TINDREL_NOTIFY(_[A-Z0-9]+)*(?!_\\*)");
  Names found;
  for (std::sregex_iterator m(text.begin(), text.end(), kSetting), end; m != end; ++m)
    found.insert(m->str());
  return found;
}

struct Script {
  std::string header;  // the comment at its head
  std::string code;    // every line that is not a comment
  std::string table;   // its table of channels and the settings of none
};

Script notifier() {
  std::istringstream in(read_file("examples/notify-sysop"));
  Script s;
  bool heading = true;
  for (std::string line; std::getline(in, line);) {
    std::size_t first = line.find_first_not_of(" \t");
    bool comment = first != std::string::npos && line[first] == '#';
    heading = heading && (comment || line.empty());
    if (heading)
      s.header += line + "\n";
    else if (!comment)
      s.code += line + "\n";
  }
  std::size_t from = s.code.find("channels='");
  std::size_t general = s.code.find("general_settings='");
  EXPECT_NE(from, std::string::npos);
  EXPECT_NE(general, std::string::npos);
  if (from != std::string::npos)
    s.table = s.code.substr(from, s.code.find("'\n", from + 10) - from);
  if (general != std::string::npos)
    s.table += s.code.substr(general, s.code.find("'\n", general + 18) - general);
  return s;
}

std::string listed(const Names& names) {
  std::string all;
  for (const std::string& n : names) all += " " + n;
  return all;
}

void expect_names(const Names& got, const Names& settings, const std::string& where) {
  Names missing, gone;
  for (const std::string& n : settings)
    if (!got.count(n)) missing.insert(n);
  for (const std::string& n : got)
    if (!settings.count(n)) gone.insert(n);
  EXPECT_TRUE(missing.empty()) << where << " does not name" << listed(missing);
  EXPECT_TRUE(gone.empty()) << where << " names what the notifier does not read:" << listed(gone);
}

TEST(NotifySettings, TheTableNamesEverySettingTheCodeReads) {
  Script s = notifier();
  Names settings = settings_in(s.code);
  ASSERT_FALSE(settings.empty());
  expect_names(settings_in(s.table), settings, "the table of channels (or general_settings)");
}

TEST(NotifySettings, HeaderReadmeAndManualPageNameEverySettingAndNoneThatIsGone) {
  Script s = notifier();
  Names settings = settings_in(s.code);
  expect_names(settings_in(s.header), settings, "notify-sysop's header");
  expect_names(settings_in(read_file("README.md")), settings, "README.md");
  expect_names(settings_in(read_file("doc/tindrel.1.in")), settings, "doc/tindrel.1.in");
  Names in_example = settings_in(read_file("examples/notify.conf"));
  for (const std::string& n : in_example)
    EXPECT_TRUE(settings.count(n)) << "examples/notify.conf names " << n << ", which is gone";
}

}  // namespace
