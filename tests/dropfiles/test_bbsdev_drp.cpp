/*
 * Runs read_bbsdev_drp on BBSDEV.DRP files made from one good set of 19 lines, from a fixture and
 * from the sample, and checks what it leaves behind. A read ends in one of two ways: it returns
 * and fills caller_, or it stops with kExitNoDropFile and a message that refusal() picks up. The
 * tests also look at what the simulated process was lent and whether its console was let go,
 * because a refused file must change neither. Time left is worked out from the simulated clock, so
 * the clock has to be set before the reader runs.
 */
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "door/exit_status.h"
#include "dropfiles/drop_file_test.h"
#include "dropfiles/drop_readers.h"
#include "platform/pc/runtime.h"

namespace {

// A telnet caller on a lent socket, as ENiGMA½ writes the file.
const DropText kBbsDevDrp{{"1.0", "socket", "7", "Anne Lee", "u-17", "80", "25", "Y", "N", "",
                           "2026-03-07T10:05:00Z", "IBM437", "en-US", "ENiGMA\xc2\xbd 0.2.0",
                           "Harbour BBS", "Zento Marlu", "50", "4", "Y"}};

// Several reads share one test, so the fixture's read() first clears what an earlier read left. It
// leaves alone the environment, closed_handles and from_: a test that sets one of these keeps it
// for all its later reads.
class BbsDevDrpTest : public DropReaderTest {
 protected:
  BbsDevDrpTest() { pc_.clock.set(2026, 3, 7, 9, 5, 0); }
  // Returns what run() gives: -1 for a file that was accepted, else the exit status. The lists are
  // emptied before the run, so whatever they hold afterwards comes from this read alone.
  int read(const DropText& text, const char* line_end = "\r\n") {
    pc_.process.lent_lines.clear();
    pc_.process.stdio_lines.clear();
    pc_.process.console_let_go = false;
    pc_.screen.reset(25);
    write_file("BBSDEV.DRP", text.bytes(line_end));
    return run(read_bbsdev_drp);
  }
  // The stop's message as the door keeps it for the sysop, after "ERROR: ".
  // The refusal after "ERROR: ", the door's directory shown as "DIR".
  std::string refusal() {
    // Seven is the length of "ERROR: ". A shorter message would make substr throw, so this is for
    // use after a read that stopped.
    std::string shown(stop_message().view().substr(7));
    if (shown.rfind(dir_ + "/", 0) == 0) shown.replace(0, dir_.size(), "DIR");
    return shown;
  }
};

TEST_F(BbsDevDrpTest, WholeFileOfACallerOnALentSocket) {
  for (const char* line_end : {"\r\n", "\n"}) {
    SCOPED_TRACE(line_end[0] == '\r' ? "CR LF" : "LF");
    ASSERT_EQ(read(kBbsDevDrp, line_end), -1) << screen_text(pc_.screen);
    EXPECT_EQ(caller_.com_port, 1);
    EXPECT_EQ(caller_.local_mode, 0);
    EXPECT_EQ(pc_.process.lent_lines, (std::vector<std::pair<int, std::int32_t>>{{1, 7}}));
    EXPECT_TRUE(pc_.process.stdio_lines.empty());
    // The split name is upper-cased, while name_utf8 keeps the alias in the case the file has. The
    // sysop's name further down is split as well but keeps its case.
    EXPECT_EQ(caller_.first_name, "ANNE");
    EXPECT_EQ(caller_.last_name, "LEE");
    EXPECT_EQ(caller_.name_utf8, "Anne Lee");
    EXPECT_EQ(caller_.graphics_level, 3);
    EXPECT_EQ(caller_.time_limit_minutes, 60);
    EXPECT_EQ(caller_.named_charset, 1);
    EXPECT_TRUE(caller_.names_system);
    EXPECT_EQ(caller_.bbs_name, "Harbour BBS");
    EXPECT_EQ(caller_.sysop_first_name, "Zento");
    EXPECT_EQ(caller_.sysop_last_name, "Marlu");
    EXPECT_EQ(caller_.access_level, 50);
    EXPECT_TRUE(caller_.names_node);
    EXPECT_EQ(caller_.node_number, 4);
    EXPECT_EQ(caller_.baud_rate, 0u);
    EXPECT_FALSE(pc_.process.console_let_go);
    EXPECT_EQ(screen_text(pc_.screen), "Opening \"BBSDEV.DRP\".");
  }
}

// The fixture ENiGMA½ writes for io: stdio, with a UTF-8 alias, board and
// sysop: the code page's bytes for the door, the alias as written for the
// page's programs.
TEST_F(BbsDevDrpTest, StdioCallerWithAUtf8Alias) {
  // This loop does not go through read(), so it has to clear stdio_lines itself: the second pass
  // would otherwise still see the first one's entry.
  for (LineEnds ends : {LineEnds::AsWritten, LineEnds::Lf}) {
    copy_fixture("bbsdev_drp_19_lines_stdio_utf8_crlf.txt", "BBSDEV.DRP", ends);
    pc_.process.stdio_lines.clear();
    // The fixture's logoff is 89 minutes 30 seconds after this time. The odd half minute shows
    // that a part of a minute is dropped, not rounded up to 90.
    pc_.clock.set(2026, 8, 29, 18, 30, 30);
    read_ok(read_bbsdev_drp);
    EXPECT_EQ(caller_.com_port, 1);
    EXPECT_EQ(caller_.local_mode, 0);
    EXPECT_EQ(pc_.process.stdio_lines, std::vector<int>{1});
    EXPECT_TRUE(pc_.process.lent_lines.empty());
    // Each two-byte letter of the alias turns into a single byte of the code page, c3 ab into 89.
    // Upper-casing changes the plain letters but not the small accented ones: 89 here and 94 in
    // the last name stay as they are.
    EXPECT_EQ(caller_.first_name, "ZO\x89");
    EXPECT_EQ(caller_.last_name, "\x8FNGSTR\x94M");
    EXPECT_EQ(caller_.name_utf8, "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m");
    EXPECT_EQ(caller_.named_charset, 2);
    EXPECT_EQ(caller_.time_limit_minutes, 89);  // 89 minutes 30 seconds
    EXPECT_EQ(caller_.bbs_name, "Caf\x82 Nocturne");
    EXPECT_EQ(caller_.sysop_first_name, "M\x84rta");
    EXPECT_EQ(caller_.access_level, 255);
    EXPECT_EQ(caller_.node_number, 3);
    EXPECT_TRUE(pc_.process.console_let_go);  // line 19: no local display
  }
}

// The lines the door reads, changed one at a time.
TEST_F(BbsDevDrpTest, Lines) {
  // Each row changes one line of kBbsDevDrp and gives all five results, so a change that leaks
  // into another field shows too. The unchanged file gives local 0, graphics 3, charset 1, 60
  // minutes and access 50.
  struct Case {
    std::size_t line;
    const char* text;
    int local;
    int graphics;
    int charset;
    int minutes;
    int access;
  } cases[] = {
      {.line = 1,
       .text = "1.3",
       .local = 0,
       .graphics = 3,
       .charset = 1,
       .minutes = 60,
       .access = 50},
      {.line = 2,
       .text = "local",
       .local = 1,
       .graphics = 3,
       .charset = 1,
       .minutes = 60,
       .access = 50},
      {.line = 2,
       .text = "SOCKET",
       .local = 0,
       .graphics = 3,
       .charset = 1,
       .minutes = 60,
       .access = 50},
      {.line = 8,
       .text = "N",
       .local = 0,
       .graphics = 1,
       .charset = 1,
       .minutes = 60,
       .access = 50},
      {.line = 8,
       .text = "y",
       .local = 0,
       .graphics = 3,
       .charset = 1,
       .minutes = 60,
       .access = 50},
      // The time of logoff in whole minutes from now (09:05:00 UTC); none is
      // the most the door gives, for MAXTIME to cut; one gone is below 0.
      {.line = 11,
       .text = "",
       .local = 0,
       .graphics = 3,
       .charset = 1,
       .minutes = 32767,
       .access = 50},
      {.line = 11,
       .text = "2026-03-07T09:05:59Z",
       .local = 0,
       .graphics = 3,
       .charset = 1,
       .minutes = 0,
       .access = 50},
      {.line = 11,
       .text = "2026-03-07T09:04:30Z",
       .local = 0,
       .graphics = 3,
       .charset = 1,
       .minutes = -1,
       .access = 50},
      {.line = 11,
       .text = "2026-03-07T12:05:00.250+02:00",
       .local = 0,
       .graphics = 3,
       .charset = 1,
       .minutes = 60,
       .access = 50},
      {.line = 11,
       .text = "2026-03-07t04:05:00-05:00",
       .local = 0,
       .graphics = 3,
       .charset = 1,
       .minutes = 0,
       .access = 50},
      {.line = 11,
       .text = "2026-03-08T09:05:00Z",
       .local = 0,
       .graphics = 3,
       .charset = 1,
       .minutes = 1440,
       .access = 50},
      {.line = 11,
       .text = "2027-03-07T09:05:00Z",
       .local = 0,
       .graphics = 3,
       .charset = 1,
       .minutes = 32767,
       .access = 50},
      {.line = 11,
       .text = "1999-12-31T23:59:59Z",
       .local = 0,
       .graphics = 3,
       .charset = 1,
       .minutes = -32768,
       .access = 50},
      {.line = 12,
       .text = "utf-8",
       .local = 0,
       .graphics = 3,
       .charset = 2,
       .minutes = 60,
       .access = 50},
      {.line = 12,
       .text = "CP437",
       .local = 0,
       .graphics = 3,
       .charset = 1,
       .minutes = 60,
       .access = 50},
      {.line = 12,
       .text = "437",
       .local = 0,
       .graphics = 3,
       .charset = 1,
       .minutes = 60,
       .access = 50},
      {.line = 17,
       .text = "sysop",
       .local = 0,
       .graphics = 3,
       .charset = 1,
       .minutes = 60,
       .access = 255},
      {.line = 17,
       .text = "CoSysop",
       .local = 0,
       .graphics = 3,
       .charset = 1,
       .minutes = 60,
       .access = 100},
      {.line = 17,
       .text = "65535",
       .local = 0,
       .graphics = 3,
       .charset = 1,
       .minutes = 60,
       .access = 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ": " + c.text);
    // A row that is refused ends the test here, since the record would then hold only its start
    // values and the checks below would say nothing about the line.
    ASSERT_EQ(read(kBbsDevDrp.with(c.line, c.text)), -1) << screen_text(pc_.screen);
    EXPECT_EQ(caller_.local_mode, c.local);
    // A local caller has port 0, a remote one port 1, so the expected port follows from the local
    // flag.
    EXPECT_EQ(caller_.com_port, 1 - c.local);
    EXPECT_EQ(caller_.graphics_level, c.graphics);
    EXPECT_EQ(caller_.named_charset, c.charset);
    // The difference is rounded down, not towards zero: 59 seconds ahead is 0, but 30 seconds past
    // is -1, which keeps a call that is over apart from one in its last minute. An offset is taken
    // off first: 12:05:00.250+02:00 is 10:05 UTC, hence 60, and 04:05:00-05:00 is 09:05 UTC, hence
    // 0. The result is held to the signed 16-bit range: a year ahead is 525600 minutes and becomes
    // 32767, and 1999 becomes -32768.
    EXPECT_EQ(caller_.time_limit_minutes, c.minutes);
    EXPECT_EQ(caller_.access_level, c.access);
  }
}

// Names as the other readers split them, in the code page: a character it
// lacks is one dot, and so is each byte of a malformed sequence. The page's
// programs get the alias in UTF-8, printable.
TEST_F(BbsDevDrpTest, AliasInTheCodePage) {
  // The first and last columns are bytes of the code page, upper-cased; utf8 is the alias with its
  // own case and spaces.
  struct Case {
    const char* alias;
    const char* first;
    const char* last;
    const char* utf8;
  } cases[] = {
      {.alias = "Ren\xc3\xa9\x65 Smith",
       .first = "REN\x82\x45",
       .last = "SMITH",
       .utf8 = "Ren\xc3\xa9\x65 Smith"},
      {.alias = "Dark Rider Jr", .first = "DARK", .last = "RIDERJR", .utf8 = "Dark Rider Jr"},
      {.alias = "snow\xe2\x98\x83man",
       .first = "SNOW.MAN",
       .last = "",
       .utf8 = "snow\xe2\x98\x83man"},
      {.alias = "\xf0\x9f\x90\x88 cat",
       .first = ".",
       .last = "CAT",
       .utf8 = "\xf0\x9f\x90\x88 cat"},
      {.alias = "bad\xc3(\x80x", .first = "BAD.(.X", .last = "", .utf8 = "bad.(.x"},
      {.alias = "\xc0\xaf\xed\xa0\x80", .first = ".....", .last = "", .utf8 = "....."},
      {.alias = "esc\x1b[2J\xc2\x9b"
                "5m",
       .first = "ESC.[2J.5M",
       .last = "",
       .utf8 = "esc.[2J.5m"},
      {.alias = "", .first = "", .last = "", .utf8 = ""},
  };
  // The three bytes e2 98 83 are one valid character, so the name gets one dot while the UTF-8
  // alias keeps them. In "bad\xc3(\x80x" the c3 has no second byte: it becomes a dot, the "("
  // after it survives, and the lone 80 is another dot. c0 af and ed a0 80 are not valid UTF-8
  // either, which makes five dots for five bytes. Control characters are dots in both forms, the
  // two-byte c2 9b being one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alias);
    ASSERT_EQ(read(kBbsDevDrp.with(4, c.alias)), -1) << screen_text(pc_.screen);
    EXPECT_EQ(caller_.first_name, c.first);
    EXPECT_EQ(caller_.last_name, c.last);
    EXPECT_EQ(caller_.name_utf8, c.utf8);
  }
  // A long alias keeps whole characters only.
  std::string long_alias;
  // Fifty letters of two bytes make 100 bytes. The 90 that remain are 45 whole letters; an odd
  // size would mean one was cut in half. In the code page each letter is one byte, so the 30 bytes
  // of first_name are 30 letters.
  for (int i = 0; i < 50; ++i) long_alias += "\xc3\xa9";
  ASSERT_EQ(read(kBbsDevDrp.with(4, long_alias)), -1);
  EXPECT_EQ(caller_.name_utf8.size(), 90u);
  EXPECT_EQ(caller_.first_name.size(), 30u);
}

// The node the file names, unless /N named one; 0 names none.
TEST_F(BbsDevDrpTest, NodeUnlessTheCommandLineNamedOne) {
  ASSERT_EQ(read(kBbsDevDrp.with(18, "0")), -1);
  EXPECT_FALSE(caller_.names_node);
  from_.node_option = true;
  ASSERT_EQ(read(kBbsDevDrp), -1);
  EXPECT_FALSE(caller_.names_node);
}

// What the door cannot use is refused, the file and the line named; nothing
// is lent, and the console stays, for the message to be read.
TEST_F(BbsDevDrpTest, RefusesWhatTheDoorCannotUse) {
  pc_.process.closed_handles = {9};
  struct Case {
    std::size_t line;
    std::string text;
    const char* message;
  } cases[] = {
      {.line = 1,
       .text = "2.0",
       .message = "DIR/BBSDEV.DRP line 1 (format version) is \"2.0\", not 1.x"},
      {.line = 1, .text = "1", .message = "DIR/BBSDEV.DRP line 1 (format version) is \"1\", not 1.x"},
      {.line = 1,
       .text = "1.0b",
       .message = "DIR/BBSDEV.DRP line 1 (format version) is \"1.0b\", not 1.x"},
      {.line = 3,
       .text = "",
       .message = "DIR/BBSDEV.DRP line 3 (communications parameters) is not a number in 0..2147483647"},
      {.line = 3,
       .text = "-1",
       .message = "DIR/BBSDEV.DRP line 3 (communications parameters) is not a number in 0..2147483647"},
      {.line = 3,
       .text = "9",
       .message = "DIR/BBSDEV.DRP line 3 (communications parameters) is \"9\": no descriptor the door "
                  "was started with"},
      {.line = 5, .text = "", .message = "DIR/BBSDEV.DRP line 5 (user key) is empty"},
      {.line = 11,
       .text = "tomorrow",
       .message = "DIR/BBSDEV.DRP line 11 (time of logoff) is \"tomorrow\", not an RFC 3339 time"},
      {.line = 11,
       .text = "2026-03-07 10:05",
       .message =
           "DIR/BBSDEV.DRP line 11 (time of logoff) is \"2026-03-07 10:05\", not an RFC 3339 time"},
      {.line = 11,
       .text = "2026-13-07T10:05:00Z",
       .message =
           "DIR/BBSDEV.DRP line 11 (time of logoff) is \"2026-13-07T10:05:00Z\", not an RFC 3339 time"},
      {.line = 11,
       .text = "2026-03-07T10:05:00",
       .message =
           "DIR/BBSDEV.DRP line 11 (time of logoff) is \"2026-03-07T10:05:00\", not an RFC 3339 time"},
      {.line = 12,
       .text = "ISO-8859-1",
       .message =
           "DIR/BBSDEV.DRP line 12 (encoding) is \"ISO-8859-1\": the door speaks UTF-8 and IBM437"},
      {.line = 12,
       .text = "",
       .message = "DIR/BBSDEV.DRP line 12 (encoding) is empty: the door speaks UTF-8 and IBM437"},
      {.line = 17,
       .text = "admin",
       .message = "DIR/BBSDEV.DRP line 17 (access level) is not a number in 0..65535"},
      {.line = 18,
       .text = "256",
       .message = "DIR/BBSDEV.DRP line 18 (node number) is not a number in 0..255"},
  };
  // Every line but the changed one is good, so the message must name that line.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ": " + c.text);
    EXPECT_EQ(read(kBbsDevDrp.with(c.line, c.text)), kExitNoDropFile);
    EXPECT_EQ(refusal(), c.message);
    EXPECT_TRUE(pc_.process.lent_lines.empty());
    EXPECT_FALSE(pc_.process.console_let_go);
  }
  // Hardware the door does not drive, and a word it does not know.
  const std::pair<const char*, const char*> kTypes[] = {{"serial", "serial"},
                                                        {"uart", "uart"},
                                                        {"fossil", "fossil"},
                                                        {"winserial", "winserial"},
                                                        {"telnet\x1b[2J", "telnet.[2J"}};
  // The second text of each pair is how the message shows the first. They differ only for the
  // last, where the escape character is shown as a dot, so that quoting the file cannot send a
  // control sequence to the screen.
  for (const auto& [type, shown] : kTypes) {
    SCOPED_TRACE(type);
    EXPECT_EQ(read(kBbsDevDrp.with(2, type)), kExitNoDropFile);
    EXPECT_EQ(refusal(), std::string("DIR/BBSDEV.DRP line 2 (communications type) is \"") + shown +
                             "\": the door takes local, stdio or socket");
  }
  EXPECT_EQ(read(kBbsDevDrp.with(2, "stdio").with(12, "EBCDIC")), kExitNoDropFile);
  EXPECT_TRUE(pc_.process.stdio_lines.empty());
}

// All 19 lines are there, or the file was cut short: the first line
// missing is named.
TEST_F(BbsDevDrpTest, AFileCutShortIsRefused) {
  // Each number is how many good lines are left, from none at all to all but the last.
  for (std::size_t lines : {0, 1, 4, 5, 6, 8, 9, 11, 12, 13, 18}) {
    SCOPED_TRACE(lines);
    EXPECT_EQ(read(kBbsDevDrp.first(lines)), kExitNoDropFile);
    EXPECT_EQ(refusal().rfind("DIR/BBSDEV.DRP ends before line " + std::to_string(lines + 1) + " (", 0),
              0u)
        << refusal();
  }
  // A last line without its line end is a line all the same.
  write_file("BBSDEV.DRP", kBbsDevDrp.bytes().substr(0, kBbsDevDrp.bytes().size() - 2));
  // run() and not read(), which would write the whole file over the shortened one.
  EXPECT_EQ(run(read_bbsdev_drp), -1) << screen_text(pc_.screen);
}

// The BBS names the file in BBSDEV_DRP; the drop path's is read only
// without it. The message names what the BBS gave.
TEST_F(BbsDevDrpTest, FileNamedInTheEnvironment) {
  // The two files differ only in their node, 7 and 5, so node_number tells which of them was read.
  std::filesystem::create_directory("node7");
  write_file("node7/chosen.drp", kBbsDevDrp.with(18, "7").bytes());
  write_file("BBSDEV.DRP", kBbsDevDrp.with(18, "5").bytes());
  pc_.process.env["BBSDEV_DRP"] = "node7/chosen.drp";
  ASSERT_EQ(run(read_bbsdev_drp), -1) << screen_text(pc_.screen);
  EXPECT_EQ(caller_.node_number, 7);

  // BBSDEV.DRP is still there and good, but a name in the environment that leads nowhere stops the
  // door instead of falling back to it.
  pc_.process.env["BBSDEV_DRP"] = "node7/gone.drp";
  pc_.screen.reset(25);
  EXPECT_EQ(run(read_bbsdev_drp), kExitNoDropFile);
  // The message does not start with the path, so refusal() leaves the directory in it as it is.
  EXPECT_EQ(refusal(), "Cannot load BBSDEV.DRP (BBSDEV_DRP=node7/gone.drp): " + dir_ +
                          "/node7/gone.drp: No such file or directory; BBSDEV_DRP names a file "
                          "the BBS has not written");

  // A file that exists but is refused is reported under its own path, not as BBSDEV.DRP.
  pc_.process.env["BBSDEV_DRP"] = "node7/chosen.drp";
  write_file("node7/chosen.drp", kBbsDevDrp.with(1, "9").bytes());
  pc_.screen.reset(25);
  EXPECT_EQ(run(read_bbsdev_drp), kExitNoDropFile);
  EXPECT_EQ(refusal(), "DIR/node7/chosen.drp line 1 (format version) is \"9\", not 1.x");

  // An empty value counts as no value: the file in the drop path is read, hence node 5.
  pc_.process.env["BBSDEV_DRP"] = "";
  ASSERT_EQ(run(read_bbsdev_drp), -1);
  EXPECT_EQ(caller_.node_number, 5);
}

// The sample a sysop reads of the format, notes and all, is a file the
// door reads.
TEST_F(BbsDevDrpTest, TheSampleReadsWhole) {
  // Read from the source tree, so an edit to the sample that the reader would refuse fails here.
  write_file("BBSDEV.DRP", file_contents(std::string(TINDREL_SOURCE_DIR) + "/examples/BBSDEV.DRP"));
  // An hour before the sample's time of logoff. With the constructor's date in March the time left
  // would be months, held to 32767 minutes.
  pc_.clock.set(2026, 8, 29, 19, 0, 0);
  read_ok(read_bbsdev_drp);
  EXPECT_EQ(pc_.process.stdio_lines, std::vector<int>{1});
  EXPECT_EQ(caller_.first_name, "ANNE");
  EXPECT_EQ(caller_.last_name, "LEE");
  EXPECT_EQ(caller_.time_limit_minutes, 60);
  EXPECT_EQ(caller_.named_charset, 2);
  EXPECT_EQ(caller_.bbs_name, "The Harbour");
  EXPECT_EQ(caller_.access_level, 20);
  EXPECT_EQ(caller_.node_number, 1);
  EXPECT_TRUE(pc_.process.console_let_go);
}

}  // namespace
