/*
 * Checks the reading of the door's control file from raw bytes to final state: a case writes a
 * file, runs load_control_file on it, then looks at the global door, the screen and the halt code.
 * A load that succeeds starts the file's own fields from their defaults, applies the lines in
 * order and then the command line, so a later setting replaces an earlier one. A BBSTYPE or STATUS
 * value it does not know ends the run with a report instead. Because door outlives a load, the
 * tables that load files reset it for each case. The last test calls the line-splitting helpers
 * directly, without a machine.
 */
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/control_file.h"
#include "door/door_context.h"
#include "door/exit_status.h"
#include "dropfiles/drop_readers.h"
#include "platform/pc/runtime.h"
#include "start/door_start.h"
#include "support/test_pc.h"

namespace {

class ControlFileTest : public DoorTest {
 protected:
  // Writes tindrel.ctl and reads it: the halt code, or -1 when the door goes on.
  int load(const std::string& bytes, std::vector<std::string> args = {}) {
    write_file("tindrel.ctl", bytes);
    // Replaced on each load, so the empty default also clears the options of an earlier case; a
    // leftover /L would otherwise override the next file's BBSTYPE.
    pc_.process.args = std::move(args);
    return run_until_halt([] { load_control_file("tindrel.ctl"); });
  }

  // A clean machine for one case of a table; the fixture's own is put back.
  void with_fresh_pc(const std::function<void(TestPc&)>& fn) {
    {
      // The inner block ends this machine's life before the fixture's is installed again, so
      // nothing its destructor does can come after that.
      TestPc fresh;
      fn(fresh);
    }
    install_pc(&pc_.machine);
  }

  // The report on the console, where a long one takes more than a row.
  void expect_error_report(const std::string& message) {
    // The prefix takes 7 of the row's 80 columns, so the first row shows at most 73 characters of
    // the message. The rest is checked through stop_message, which holds the report unbroken.
    std::string report = "ERROR: " + message;
    EXPECT_EQ(screen_row(pc_.screen, 1), report.substr(0, 80));
    EXPECT_EQ(stop_message().view(), report);
    EXPECT_EQ(pc_.screen.bells(), 4u);
    // Comparing the whole vector demands exactly one pause of 2000 ms, not merely one among
    // others.
    EXPECT_EQ(pc_.clock.pauses, std::vector<unsigned>{2000});
  }
};

using Field = std::function<long()>;

TEST_F(ControlFileTest, FilesWithoutKeywordsLeaveEveryDefault) {
  // Nothing here may count as a setting: an empty file, a comment, a comment after one space,
  // blank lines, and a MAXTIME that stands behind Ctrl-Z, where reading has already ended.
  const char* contents[] = {"", "; installer notes\r\n", " ; MAXTIME 5\r\n\r\n      \r\n",
                            "\x1a"
                            "MAXTIME 5\r\n"};
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    door = DoorContext{};
    // The numeric fields start away from their defaults, so a load that left one untouched would
    // fail below; max_time_minutes, for one, must go from 1 to 999.
    door.max_time_minutes = 1;
    door.quiet_mode = 1;
    door.local_colour = 0;
    door.bbs_type = 9;
    door.com_port = 4;
    door.status_fore = 3;
    door.status_back = 3;
    door.status_line_enabled = 0;
    door.color1_mode = 1;
    door.tall_screen = 1;
    door.use_fossil = 0;
    door.access_level = 77;  // not the control file's
    door.node_number = 5;

    ASSERT_EQ(load(content), -1);
    EXPECT_EQ(door.max_time_minutes, 999);
    EXPECT_EQ(door.quiet_mode, 0);
    EXPECT_EQ(door.local_colour, 1);
    EXPECT_EQ(door.sysop_first_name, "ZENTO");
    EXPECT_EQ(door.sysop_last_name, "MARLU");
    EXPECT_EQ(door.bbs_name, "The Not-Yet-Named bbs");
    EXPECT_EQ(door.bbs_type, 1);
    EXPECT_EQ(door.com_port, 1);
    EXPECT_EQ(door.status_fore, 0);
    EXPECT_EQ(door.status_back, 7);
    EXPECT_EQ(door.status_line_enabled, 1);
    EXPECT_EQ(door.color1_mode, 0);
    EXPECT_EQ(door.tall_screen, 0);
    EXPECT_EQ(door.use_fossil, 1);
    // These two keep the values set above: the load resets the fields it owns, not the whole of
    // door, and no /N was given to change the node.
    EXPECT_EQ(door.access_level, 77);
    EXPECT_EQ(door.node_number, 5);
    EXPECT_EQ(screen_text(pc_.screen), "");
  }
}

TEST_F(ControlFileTest, KeywordsSetTheirFields) {
  // The getters read the global door when called, after the load, and return long so that fields
  // of different widths fit one table.
  const Field quiet = [] { return door.quiet_mode; };
  const Field port = [] { return door.com_port; };
  const Field local_colour = [] { return door.local_colour; };
  const Field color1 = [] { return door.color1_mode; };
  const Field max_time = [] { return door.max_time_minutes; };
  const Field fore = [] { return door.status_fore; };
  const Field back = [] { return door.status_back; };
  const Field fossil = [] { return door.use_fossil; };
  const Field tall = [] { return door.tall_screen; };
  const Field status = [] { return door.status_line_enabled; };
  // Numbers wrap to the width of their field: 70000 - 65536 leaves 4464 and -1 becomes 65535 for
  // MAXTIME, while STATFORE 300 - 256 leaves 44. A $ marks hexadecimal, so $3C is 3 * 16 + 12 =
  // 60. A missing or malformed number gives 0, not the default: "MAXTIME 60x" ends as 0, whereas a
  // line whose keyword is unknown leaves 999.
  struct Case {
    const char* content;
    const Field* field;
    long expected;
  } cases[] = {
      {"QUIET\r\n", &quiet, 1},
      {"quiet whatever words follow\r\n", &quiet, 1},
      {"QUIET;\r\n", &quiet, 0},  // a different word
      {"FORCECOM 3\r\n", &port, 3},
      {"COMPORT 2\r\n", &port, 2},
      {"COMPORT 2\r\nFORCECOM 4\r\n", &port, 4},
      {"COMPORT two\r\n", &port, 0},
      {"MONO\r\n", &local_colour, 0},
      {"MONO\r\nCOLOR\r\n", &local_colour, 1},
      {"COLOR1\r\n", &color1, 1},
      {"COLOR1\r\n", &local_colour, 1},
      {"COLOR\r\n", &color1, 0},
      {"MONO\r\nCOLOR1\r\n", &local_colour, 0},
      {"MAXTIME 60\r\n", &max_time, 60},
      {"MAXTIME $3C\r\n", &max_time, 60},
      {"maxtime $3c\r\n", &max_time, 60},
      {"MAXTIME\r\n", &max_time, 0},
      {"MAXTIME 60x\r\n", &max_time, 0},
      {"MAXTIME -1\r\n", &max_time, 65535},
      {"MAXTIME 70000\r\n", &max_time, 4464},
      {"   MAXTIME    45   \r\n", &max_time, 45},
      {"MAXTIME 60\r\nMAXTIME 30\r\n", &max_time, 30},
      {"MAXTIME 60 90\r\n", &max_time, 60},
      {"MAXTIME\t60\r\n", &max_time, 999},    // the tab belongs to the keyword
      {" ;MAXTIME 60\r\n", &max_time, 999},   // comment
      {"  ;MAXTIME 60\r\n", &max_time, 999},  // keyword ";MAXTIME", unknown
      {"MAXTIME 60 ; an hour\r\n", &max_time, 60},
      {"STATFORE 300\r\n", &fore, 44},
      {"STATFORE 14\r\n", &fore, 14},
      {"STATBACK 1\r\n", &back, 1},
      {"STATBACK $FF\r\n", &back, 255},
      {"INTERNAL\r\n", &fossil, 0},
      {"43LINE\r\n", &tall, 1},
      {"STATUS OFF\r\n", &status, 0},
      {"status off\r\n", &status, 0},
      {"STATUS OFF\r\nSTATUS ON\r\n", &status, 1},
      {"QUIET\nMAXTIME 5\n", &max_time, 5},            // LF line ends
      {"QUIET\rMAXTIME 5\r", &max_time, 5},            // CR line ends
      {"MAXTIME 5", &max_time, 5},                     // no line end at all
      {"QUIET\r\n\x1aMAXTIME 5\r\n", &max_time, 999},  // Ctrl-Z ends the file
      {"UNKNOWN 5\r\nMAXTIME 7\r\n", &max_time, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    door = DoorContext{};
    // A halt here ends the whole test, since the fields of a load that stopped midway say nothing
    // about the keyword.
    ASSERT_EQ(load(c.content), -1);
    EXPECT_EQ((*c.field)(), c.expected);
  }
}

// Every row's words choose its type, in upper or lower case. That the door
// has the words a sysop is told of is the manual page's check (make test's
// install test names every word there).
TEST_F(ControlFileTest, BbsTypeWords) {
  int words = 0;
  for (const BbsTypeRow& row : BBS_TYPES) {
    for (std::string_view word : row.words) {
      // An empty word cannot be tried, because BBSTYPE without a value is an error that halts the
      // door.
      if (word.empty()) continue;
      ++words;
      std::string lower(word);
      // std::tolower is undefined for negative values other than EOF, so the character goes
      // through unsigned char first.
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (const std::string& spelled : {std::string(word), lower}) {
        SCOPED_TRACE(spelled);
        door = DoorContext{};
        ASSERT_EQ(load("BBSTYPE " + spelled + "\r\n"), -1);
        EXPECT_EQ(door.bbs_type, static_cast<int>(row.type));
        EXPECT_EQ(screen_text(pc_.screen), "");
      }
    }
  }
  // Without this, a table with no words would pass, as the loops above would check nothing.
  EXPECT_GT(words, 0);
}

TEST_F(ControlFileTest, TextValuesKeepCaseAndInnerSpaces) {
  // Spaces around a value go and those inside it stay, and a semicolon within it starts no
  // comment. Sysop names are cut at 30 characters and the BBS name at 70, so 60 a's and 30 b's
  // keep only 10 b's. A keyword with no value sets an empty name, but a tab joins the keyword to
  // what follows, making it unknown, and the default stays.
  struct Case {
    std::string content;
    std::string first, last, bbs;
  } cases[] = {
      {"SYSOPFIRST   Anna   Maria  \r\n", "Anna   Maria", "MARLU", "The Not-Yet-Named bbs"},
      {"SYSOPFIRST\r\n", "", "MARLU", "The Not-Yet-Named bbs"},
      {"sysoplast de la Cruz\r\n", "ZENTO", "de la Cruz", "The Not-Yet-Named bbs"},
      {"BBSNAME The ; Board\r\n", "ZENTO", "MARLU", "The ; Board"},
      {"SYSOPFIRST " + std::string(40, 'q') + "\r\n", std::string(30, 'q'), "MARLU",
       "The Not-Yet-Named bbs"},
      {"BBSNAME " + std::string(60, 'a') + std::string(30, 'b') + "\r\n", "ZENTO", "MARLU",
       std::string(60, 'a') + std::string(10, 'b')},
      {"BBSNAME\tTabbed Board\r\n", "ZENTO", "MARLU", "The Not-Yet-Named bbs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    door = DoorContext{};
    ASSERT_EQ(load(c.content), -1);
    EXPECT_EQ(door.sysop_first_name.view(), c.first);
    EXPECT_EQ(door.sysop_last_name.view(), c.last);
    EXPECT_EQ(door.bbs_name.view(), c.bbs);
  }
}

TEST_F(ControlFileTest, StopsWithTheReportOnBadValues) {
  // The report names the keyword and the value word as the reader saw it.
  struct Case {
    // The value is reported in upper case, so localx appears as LOCALX. "BBSTYPE<tab>LOCAL" is one
    // unknown word and is passed over; the report in that case comes from the second line, whose
    // value is only spaces. MAINT is refused here although the /M option selects that type.
    const char* content;
    const char* report;
  } cases[] = {
      {"BBSTYPE\r\n", "ERROR: Invalid parameter: BBSTYPE \"\""},
      {"BBSTYPE QBBS\r\n", "ERROR: Invalid parameter: BBSTYPE \"QBBS\""},
      {"BBSTYPE localx\r\n", "ERROR: Invalid parameter: BBSTYPE \"LOCALX\""},
      {"BBSTYPE\tLOCAL\r\n"
       "BBSTYPE  \r\n",
       "ERROR: Invalid parameter: BBSTYPE \"\""},
      {"STATUS\r\n", "ERROR: Invalid parameter: STATUS \"\""},
      {"STATUS YES\r\n", "ERROR: Invalid parameter: STATUS \"YES\""},
      {"QUIET\r\nSTATUS ON\r\nBBSTYPE MAINT\r\nMAXTIME 5\r\n",
       "ERROR: Invalid parameter: BBSTYPE \"MAINT\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // Four bells and a single pause are the totals for one halt, so each case needs a machine that
    // has recorded nothing yet.
    with_fresh_pc([&](TestPc& fresh) {
      door = DoorContext{};
      write_file("tindrel.ctl", c.content);
      EXPECT_EQ(run_until_halt([] { load_control_file("tindrel.ctl"); }), kExitBadConfiguration);
      EXPECT_EQ(screen_row(fresh.screen, 1), c.report);
      EXPECT_EQ(stop_message().view(), c.report) << "the last words, for after the restore";
      EXPECT_EQ(fresh.screen.bells(), 4u);
      EXPECT_EQ(fresh.clock.pauses, std::vector<unsigned>{2000});
    });
  }
}

TEST_F(ControlFileTest, MissingFileStopsTheDoor) {
  pc_.process.args = {"/L"};
  // Neither the default, 1, nor the Local that /L would choose, so a 9 at the end proves that
  // neither step touched the field.
  door.bbs_type = 9;
  EXPECT_EQ(run_until_halt([] { load_control_file("tindrel.ctl"); }), kExitBadConfiguration);
  // The seed's words, then where it was looked for and how to make one.
  expect_error_report("Configuration file, tindrel.ctl, is missing! " + dir_ +
                      "/tindrel.ctl: No such file or directory; run `tindrel --init " + dir_ +
                      "` to make the door's files there");
  // Nothing is taken from a reading that stopped, and the command line never ran.
  EXPECT_EQ(door.bbs_type, 9);
}

// Something that is there is never called missing.
TEST_F(ControlFileTest, ADirectoryIsNoControlFile) {
  // The path exists but cannot be read as a file, which must give a different report from the one
  // for a missing file.
  std::filesystem::create_directory(dir_ + "/door.ctl");
  EXPECT_EQ(run_until_halt([] { load_control_file("door.ctl"); }), kExitBadConfiguration);
  expect_error_report("Configuration file, door.ctl, cannot be read: " + dir_ +
                      "/door.ctl: a directory, not a regular file; put the file itself there");
}

TEST_F(ControlFileTest, CommandLineComesAfterTheFile) {
  // /L, /S and /M replace the type the file chose. /N2 and /P set other fields and leave it alone,
  // and the unknown /X is ignored, so the empty file's default, Local, remains.
  struct Case {
    const char* content;
    std::vector<std::string> args;
    BbsType type;
  } cases[] = {
      {"BBSTYPE WWIV\r\n", {"/L"}, BbsType::Local},
      {"BBSTYPE DOORSYS\r\n", {"/S"}, BbsType::Qbbs},
      {"BBSTYPE DOORSYS\r\n", {"/M"}, BbsType::Maint},
      {"BBSTYPE DOORSYS\r\n", {"/N2", "/PC:\\BBS"}, BbsType::DoorSys},
      {"", {"/X"}, BbsType::Local},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    door = DoorContext{};
    ASSERT_EQ(load(c.content, c.args), -1);
    EXPECT_EQ(door.bbs_type, static_cast<int>(c.type));
  }
  // Empty although an earlier case gave /P, because door was reset for the last case, which names
  // no path.
  EXPECT_EQ(door.drop_path, "");
  load("BBSTYPE DOORSYS\r\n", {"/N2", "/pc:\\bbs"});
  EXPECT_EQ(door.node_number, 2);
  // The path is stored in upper case and gains a closing backslash: /pc:\bbs becomes C:\BBS\.
  EXPECT_EQ(door.drop_path, "C:\\BBS\\");
}

// A BBS that writes BBSDEV.DRP announces it in BBSDEV_DRP: with no BBSTYPE
// line that is the file read; a BBSTYPE line and the logons still choose.
TEST_F(ControlFileTest, BbsDevDrpInTheEnvironmentChoosesItsReader) {
  // An empty variable counts as unset, and a file with other keywords but no BBSTYPE still follows
  // the variable. BBSTYPE LOCAL must win even though Local is also the default, so the choice
  // depends on whether the line was present, not on the resulting value.
  struct Case {
    const char* content;
    const char* announced;  // nullptr: BBSDEV_DRP unset
    std::vector<std::string> args;
    BbsType type;
  } cases[] = {
      {.content = "", .announced = "/bbs/node1/BBSDEV.DRP", .args = {}, .type = BbsType::BbsDev},
      {.content = "MAXTIME 60\r\n", .announced = "x.drp", .args = {"/N2"}, .type = BbsType::BbsDev},
      {.content = "", .announced = "", .args = {}, .type = BbsType::Local},
      {.content = "", .announced = nullptr, .args = {}, .type = BbsType::Local},
      {.content = "BBSTYPE DOOR32\r\n", .announced = "x.drp", .args = {}, .type = BbsType::Door32},
      {.content = "BBSTYPE LOCAL\r\n", .announced = "x.drp", .args = {}, .type = BbsType::Local},
      {.content = "", .announced = "x.drp", .args = {"/L"}, .type = BbsType::Local},
  };
  for (const Case& c : cases) {
    // A null announced cannot be made into a std::string, so the trace shows a word in its place.
    SCOPED_TRACE(std::string(c.content) + (c.announced ? c.announced : "(unset)"));
    door = DoorContext{};
    // Removed first, so that a case with nullptr does not inherit the value of the case before it.
    pc_.process.env.erase("BBSDEV_DRP");
    if (c.announced != nullptr) pc_.process.env["BBSDEV_DRP"] = c.announced;
    ASSERT_EQ(load(c.content, c.args), -1);
    EXPECT_EQ(door.bbs_type, static_cast<int>(c.type));
  }
  pc_.process.env.erase("BBSDEV_DRP");
}

// /N names the node, so that a drop file's own does not replace it.
TEST_F(ControlFileTest, TheNodeOptionIsKnownAsGiven) {
  ASSERT_EQ(load("", {"/N1"}), -1);
  EXPECT_EQ(door.node_option, 1);
  // door is deliberately the same as after /N1: the 0 has to come from this load, not from a reset
  // in the test.
  ASSERT_EQ(load("", {}), -1);
  EXPECT_EQ(door.node_option, 0);
}

// Whatever the file holds, the door either runs or gives its own report.
TEST_F(ControlFileTest, AnyContentEndsInTheDoorOrTheReport) {
  std::string all_bytes;
  // Counting down puts 229 bytes, 255 to 27, in front of Ctrl-Z (26). Counting up would end the
  // file after only 26.
  for (int b = 255; b >= 0; --b) all_bytes.push_back(static_cast<char>(b));  // Ctrl-Z late
  // The explicit length keeps the NULs, where a plain C string would end at the first: 5 + 3 + 2 +
  // 1 + 9 + 2 = 22 bytes.
  std::string nuls("QUIET\0\0\0\r\n\0MAXTIME 5\r\n", 22);
  struct Case {
    const char* name;
    std::string bytes;
    // False means that the door goes on with an empty screen. That holds even for BBSTYPE QBBS
    // behind 10,000 spaces, which has no effect there, and for STATUS MAYBE after a long word,
    // where STATUS is not the line's first word.
    bool report;  // "Invalid parameter"
  } cases[] = {
      {"every byte value", all_bytes, false},
      {"NUL bytes", nuls, false},
      {"NUL as a BBSTYPE value", std::string("BBSTYPE \0\r\n", 11), true},
      {"10,000-character line", std::string(10000, 'A') + "\r\nMAXTIME 5\r\n", false},
      {"10,000-character name", "BBSNAME " + std::string(10000, 'n'), false},
      {"10,000-character BBSTYPE value", "BBSTYPE " + std::string(10000, 'L'), true},
      {"10,000 spaces before a keyword", std::string(10000, ' ') + "BBSTYPE QBBS\r\n", false},
      {"10,000 line feeds", std::string(10000, '\n'), false},
      {"no line ends", std::string(5000, 'x') + " STATUS MAYBE", false},
      {"high bytes in a keyword", "STAT\xD5S OFF\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with_fresh_pc([&](TestPc& fresh) {
      door = DoorContext{};
      write_file("tindrel.ctl", c.bytes);
      int code = run_until_halt([] { load_control_file("tindrel.ctl"); });
      if (c.report) {
        EXPECT_EQ(code, kExitBadConfiguration);
        // rfind from position 0 can match only at the start, so this tests the prefix alone; a
        // value of 10,000 characters could not fit on the row.
        EXPECT_EQ(screen_row(fresh.screen, 1).rfind("ERROR: Invalid parameter: BBSTYPE \"", 0), 0u);
      } else {
        EXPECT_EQ(code, -1);
        EXPECT_EQ(screen_text(fresh.screen), "");
      }
    });
  }
  // The long name survives as its first 70 characters.
  write_file("tindrel.ctl", "BBSNAME " + std::string(10000, 'n'));
  // Called without run_until_halt, since the same bytes have just loaded in the table without a
  // halt.
  load_control_file("tindrel.ctl");
  EXPECT_EQ(door.bbs_name.view(), std::string(70, 'n'));
}

// Words are numbered from 1, come back in upper case and are empty when absent, while the rest
// keeps its own case and loses its outer spaces. Only ASCII letters change: \xe9 stays \xe9.
TEST(ControlLineWords, WordsRestAndCount) {
  struct Case {
    std::string line;
    std::string w1, w2, w3, rest;
    // The count stops at 3, so "a b c d e" gives 3. It is 0 for a comment, that is, a semicolon in
    // the first or second column; in the third it begins an ordinary word, and "  ;MAXTIME 60"
    // counts 2.
    int count;
  } cases[] = {
      {"", "", "", "", "", 0},
      {"     ", "", "", "", "", 0},
      {"quiet", "QUIET", "", "", "", 1},
      {"  bbsType  pcb14  ", "BBSTYPE", "PCB14", "", "pcb14", 2},
      {"SysopFirst Mary  Ann Lee  ", "SYSOPFIRST", "MARY", "ANN", "Mary  Ann Lee", 3},
      {"a b c d e", "A", "B", "C", "b c d e", 3},
      {"MAXTIME\t60", "MAXTIME\t60", "", "", "", 1},
      {"; comment", ";", "COMMENT", "", "comment", 0},
      {" ;MAXTIME 60", ";MAXTIME", "60", "", "60", 0},
      {"  ;MAXTIME 60", ";MAXTIME", "60", "", "60", 2},
      {"QUIET;", "QUIET;", "", "", "", 1},
      {"BBSNAME x;y", "BBSNAME", "X;Y", "", "x;y", 2},
      {"\xe9t\xe9 caf\xe9", "\xe9T\xe9", "CAF\xe9", "", "caf\xe9", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(line_word(c.line, 1).view(), c.w1);
    EXPECT_EQ(line_word(c.line, 2).view(), c.w2);
    EXPECT_EQ(line_word(c.line, 3).view(), c.w3);
    EXPECT_EQ(line_rest(c.line).view(), c.rest);
    EXPECT_EQ(count_line_words(c.line), c.count);
  }
}

}  // namespace
