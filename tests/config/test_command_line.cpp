/*
 * Checks how the door's slash options are read and what they do to the door's settings. Most tests
 * put arguments into the process double and call read_command_line, which returns the options
 * without applying them; load_control_file is the step that carries them over to the door, and
 * load_drop_file then settles the node number. The long options, which begin with two dashes, are
 * tested apart on plain argument arrays.
 */
#include <optional>
#include <string>
#include <vector>

#include "config/command_line.h"
#include "config/control_file.h"
#include "door/door_context.h"
#include "dropfiles/drop_readers.h"
#include "start/door_start.h"
#include "support/test_pc.h"

namespace {

class CommandLineTest : public DoorTest {
 protected:
  // The arguments stay in the process double after the scan, so a later load_control_file in the
  // same test sees them too.
  CommandLine scan(std::vector<std::string> args) {
    pc_.process.args = std::move(args);
    return read_command_line();
  }
};

// A missing /P and a missing /N are treated differently: the old path is replaced by an empty one,
// while the node keeps its 5.
TEST_F(CommandLineTest, NoArgumentsEmptyThePathAndKeepTheNode) {
  door.drop_path = "C:\\OLD\\";
  door.node_number = 5;
  const CommandLine options = scan({});
  EXPECT_EQ(options.drop_path, "");
  EXPECT_FALSE(options.node_number.has_value());
  EXPECT_FALSE(options.logon_override.has_value());
  write_file("tindrel.ctl", "");
  load_control_file("tindrel.ctl");
  EXPECT_EQ(door.drop_path, "");
  EXPECT_EQ(door.node_number, 5);
}

TEST_F(CommandLineTest, Options) {
  // The node is kept in a byte, so 300 becomes 300 - 256 = 44 and -1 becomes 255; '$' starts a
  // hexadecimal number, and text that is no number gives 0. A path is put in capitals and gets a
  // backslash unless it ends in one, even after a slash. Of several options of the same kind the
  // last wins.
  struct Case {
    std::vector<std::string> args;
    int node;  // start value 7
    std::string path;
    std::optional<BbsType> logon;
  } cases[] = {
      {.args = {"/N3"}, .node = 3, .path = "", .logon = std::nullopt},
      {.args = {"/n2"}, .node = 2, .path = "", .logon = std::nullopt},
      {.args = {"/N300"}, .node = 44, .path = "", .logon = std::nullopt},
      {.args = {"/N$10"}, .node = 16, .path = "", .logon = std::nullopt},
      {.args = {"/N-1"}, .node = 255, .path = "", .logon = std::nullopt},
      {.args = {"/NX"}, .node = 0, .path = "", .logon = std::nullopt},
      {.args = {"/N"}, .node = 0, .path = "", .logon = std::nullopt},
      {.args = {"/N 3"},
       .node = 3,
       .path = "",
       .logon = std::nullopt},  // a quoted space: the number rule skips it
      {.args = {"/PC:\\BBS"}, .node = 7, .path = "C:\\BBS\\", .logon = std::nullopt},
      {.args = {"/pc:\\bbs\\node2"}, .node = 7, .path = "C:\\BBS\\NODE2\\", .logon = std::nullopt},
      {.args = {"/PC:\\BBS\\"}, .node = 7, .path = "C:\\BBS\\", .logon = std::nullopt},
      {.args = {"/P"}, .node = 7, .path = "\\", .logon = std::nullopt},
      {.args = {"/P/var/bbs/"}, .node = 7, .path = "/VAR/BBS/\\", .logon = std::nullopt},
      {.args = {"/PA:\\", "/PB:\\"}, .node = 7, .path = "B:\\", .logon = std::nullopt},
      {.args = {"/L", "/M"}, .node = 7, .path = "", .logon = BbsType::Maint},
      {.args = {"/M", "/L"}, .node = 7, .path = "", .logon = BbsType::Local},
      {.args = {"/s"}, .node = 7, .path = "", .logon = BbsType::Qbbs},
      {.args = {"/LOCAL"},
       .node = 7,
       .path = "",
       .logon = BbsType::Local},  // the letter counts, the rest is ignored
      {.args = {"/X", "/?", "/", "L", "3", "N5", ""}, .node = 7, .path = "", .logon = std::nullopt},
      {.args = {"/N2", "/PD:\\DOOR", "/L", "extra"},
       .node = 2,
       .path = "D:\\DOOR\\",
       .logon = BbsType::Local},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    const CommandLine options = scan(c.args);
    // No case gives 7 as its node, so a 7 here means that no /N was found.
    EXPECT_EQ(options.node_number.value_or(7), c.node);
    EXPECT_EQ(options.drop_path.view(), c.path);
    EXPECT_EQ(options.logon_override, c.logon);
  }
}

TEST_F(CommandLineTest, UnreadableNodeBecomesOneAfterTheDropFile) {
  write_file("tindrel.ctl", "");
  pc_.process.args = {"/M", "/NX"};
  load_control_file("tindrel.ctl");
  // The 0 of an unreadable number has to last until the drop file step, which is where it turns
  // into 1.
  EXPECT_EQ(door.node_number, 0);
  EXPECT_EQ(door.bbs_type, static_cast<int>(BbsType::Maint));
  load_drop_file();
  EXPECT_EQ(door.node_number, 1);
}

// Arguments of any content: the scan ends and keeps its fields in bounds.
TEST_F(CommandLineTest, AnyArgumentsAreSafe) {
  std::string binary;
  for (int b = 0; b < 256; ++b) binary.push_back(static_cast<char>(b));
  // Strings with NUL bytes are built with an explicit length, since a plain literal would end at
  // the first NUL. The long path is cut to 253 characters, which leaves room for the backslash as
  // the 254th.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string path;
  } cases[] = {
      {"binary bytes", {binary, "/" + binary, "/N" + binary}, ""},
      {"NUL bytes", {std::string("/P\0\0", 4), std::string("/\0", 2)}, std::string("\0\0\\", 3)},
      {"10,000-character path", {"/P" + std::string(10000, 'd')}, std::string(253, 'D') + "\\"},
      {"10,000-digit node", {"/N" + std::string(10000, '9')}, ""},
      {"many arguments", std::vector<std::string>(1000, "/L"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scan(c.args).drop_path.view(), c.path);
  }
}

}  // namespace

// The first entry is the program's name, as in argv. The first unknown option is the one returned,
// so "--chek" comes back and "--zzz" does not. An option is compared whole, which makes "--help=x"
// unknown although "--help" is known.
TEST(LongOptionsTest, OnlyALongOptionTheDoorDoesNotKnowIsNamed) {
  struct Case {
    std::vector<const char*> args;
    std::string_view unknown;
  } cases[] = {
      {{"tindrel"}, ""},
      {{"tindrel", "/N2", "/P/srv/bbs", "?"}, ""},
      {{"tindrel", "--help", "--version", "--init", "--nodes", "--check"}, ""},
      {{"tindrel", "--verison"}, "--verison"},
      {{"tindrel", "/N2", "--chek", "--zzz"}, "--chek"},
      {{"tindrel", "--", "-", "-x"}, ""},  // not long options
      {{"tindrel", "--help=x"}, "--help=x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(unknown_long_option(static_cast<int>(c.args.size()), c.args.data()), c.unknown);
  }
  const char* check[] = {"tindrel", "--check"};
  EXPECT_TRUE(is_door_check(2, check));
  // With a count of 1 only the program's name belongs to the arguments, so the "--check" behind it
  // must not be looked at.
  EXPECT_FALSE(is_door_check(1, check));
}
