// What every reader does with a drop file it cannot use: a missing file or a
// directory in its place gives the reader's own message, a text file that
// ends before its time line or holds no number of minutes there stops with
// 66 and names the file and the line, and a file of any content ends with
// the caller's data or one of those stops.
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "door/exit_status.h"
#include "dropfiles/drop_file_test.h"
#include "platform/pc/runtime.h"

namespace {

class DropReaderErrorsTest : public DropReaderTest {
 protected:
  static std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  void fresh_machine() {
    pc_.screen.reset(25);
    pc_.clock.pauses.clear();
  }
  // The reader's own words, then where the file was looked for, why it
  // could not be opened and what to do.
  void expect_error_report(const DropFileCase& r, unsigned bells_before, const std::string& why) {
    std::string report = std::string("ERROR: ") + r.message + ": " + dir_ + "/" + r.file + why;
    std::string shown(stop_message().view());
    EXPECT_EQ(upper(shown), upper(report));  // the file as the reader asked for it
    EXPECT_EQ(shown.substr(0, shown.size() - why.size() - std::strlen(r.file)),
              report.substr(0, report.size() - why.size() - std::strlen(r.file)));
    std::string expected = r.announcement ? std::string(r.announcement) + "\n" : "";
    std::string first_row = shown.substr(0, 80);
    first_row.erase(first_row.find_last_not_of(' ') + 1);
    expected += first_row;
    EXPECT_EQ(screen_text(pc_.screen).substr(0, expected.size()), expected);
    EXPECT_EQ(pc_.screen.bells() - bells_before, 4u);
    EXPECT_EQ(pc_.clock.pauses, std::vector<unsigned>{2000});
  }
};

TEST_F(DropReaderErrorsTest, MissingFileGivesTheReadersOwnMessage) {
  for (const DropFileCase& r : kDropFileCases) {
    SCOPED_TRACE(r.name);
    fresh_machine();
    unsigned bells = pc_.screen.bells();
    EXPECT_EQ(run(r.reader()), kExitNoDropFile);
    expect_error_report(r, bells,
                        ": No such file or directory; have the BBS write it there, or name its "
                        "directory with /P");
  }
}

TEST_F(DropReaderErrorsTest, DirectoryInPlaceOfTheFileCannotBeOpened) {
  for (const DropFileCase& r : kDropFileCases) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(mkdir(r.file, 0755), 0);
    fresh_machine();
    unsigned bells = pc_.screen.bells();
    EXPECT_EQ(run(r.reader()), kExitNoDropFile);
    expect_error_report(r, bells, ": a directory, not a regular file; put the file itself there");
    rmdir(r.file);
  }
}

std::string pseudo_random_bytes(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// A text file of any content ends with the damaged-file stop, as none of
// these holds a number of minutes where its reader looks for one.
// PCBOARD.SYS stops with the disk read error (100) when it holds less than
// one record, and reads any record.
TEST_F(DropReaderErrorsTest, AnyContentEndsWithDataOrAStop) {
  struct Content {
    const char* name;
    std::string bytes;
  } contents[] = {
      {"empty", ""},
      {"one byte", "1"},
      {"NUL bytes", std::string(300, '\0')},
      {"binary", pseudo_random_bytes(4096)},
      {"long lines",
       std::string(10000, 'A') + "\r\n" + std::string(10000, ' ') + "\n" + std::string(10000, '9')},
      {"bare CRs", std::string(100, '\r')},
  };
  for (const DropFileCase& r : kDropFileCases) {
    for (const Content& c : contents) {
      SCOPED_TRACE(std::string(r.name) + ": " + c.name);
      fresh_machine();
      write_file(r.file, c.bytes);
      int code = run(r.reader());
      if (!r.binary)
        EXPECT_EQ(code, kExitNoDropFile);
      else if (c.bytes.size() < 128)
        EXPECT_EQ(code, 100);
      else
        EXPECT_EQ(code, -1);
      EXPECT_LE(caller_.first_name.size(), 30u);
      std::remove(r.file);
    }
  }
}

// Every line "0" but the time line: a local caller with what the table
// puts there.
DropText zeroes_with_time_line(const DropFileCase& r, const std::string& time) {
  return DropText{std::vector<std::string>(40, "0")}.with(static_cast<std::size_t>(r.time_line),
                                                          time);
}

// The time line is the one the door cannot do without: a file cut before
// it, or a line there that is not a number, or one below what its field
// holds (minutes in a 16-bit signed field, CHAIN.TXT's whole seconds in an
// unsigned one), would end the call at once as if the time were up. The
// stop names the file and the line; the numbers the rule reads are taken.
TEST_F(DropReaderErrorsTest, TimeLineMissingOrNoNumberStops) {
  const char* bad[] = {"",  "abc", "\x01\x7f\x1b[2J", "-40000", "-99999999999", "45 min",
                       "$", "--5"};
  const char* good[] = {"45", " 45", "+45", "$2D", "0"};
  for (const DropFileCase& r : kDropFileCases) {
    if (r.time_line == 0) continue;
    SCOPED_TRACE(r.name);
    const std::string where = " line " + std::to_string(r.time_line) + " (";
    for (const char* line : bad) {
      SCOPED_TRACE(line);
      fresh_machine();
      write_file(r.file, zeroes_with_time_line(r, line).bytes());
      EXPECT_EQ(run(r.reader()), kExitNoDropFile);
      std::string shown(stop_message().view());
      EXPECT_NE(shown.find(where), std::string::npos) << shown;
      EXPECT_NE(shown.find(") is not a number in "), std::string::npos) << shown;
    }
    for (const char* line : good) {
      SCOPED_TRACE(line);
      fresh_machine();
      write_file(r.file, zeroes_with_time_line(r, line).bytes());
      EXPECT_EQ(run(r.reader()), -1) << screen_text(pc_.screen);
    }
    for (const char* line_end : {"\r\n", "\n"}) {
      fresh_machine();
      write_file(r.file,
                 zeroes_with_time_line(r, "45").first(r.time_line - 1).bytes(line_end) + "\x1a");
      EXPECT_EQ(run(r.reader()), kExitNoDropFile);
      std::string shown(stop_message().view());
      EXPECT_NE(shown.find(where), std::string::npos) << shown;
      EXPECT_NE(shown.find(" ends before"), std::string::npos) << shown;
    }
    std::remove(r.file);
  }
}

// A caller with more time than the field holds (a sysop's day, 86,400
// seconds or 1,440 minutes, and more) gets the most it holds, which MAXTIME
// then caps; never a refusal, never a time that wrapped.
TEST_F(DropReaderErrorsTest, TimeBeyondItsFieldIsTheMostItHolds) {
  const std::vector<std::string> minutes = {"32768",       "40000",      "86400",
                                            "99999999999", "$FFFFFFFFF", "+65536"};
  const std::vector<std::string> seconds = {"65536", "86400", "70000.00", "99999999999"};
  for (const DropFileCase& r : kDropFileCases) {
    if (r.time_line == 0) continue;
    SCOPED_TRACE(r.name);
    bool in_seconds = r.type == BbsType::Wwiv;
    for (const std::string& line : in_seconds ? seconds : minutes) {
      SCOPED_TRACE(line);
      fresh_machine();
      write_file(r.file, zeroes_with_time_line(r, line).bytes());
      EXPECT_EQ(run(r.reader()), -1) << screen_text(pc_.screen);
      // CHAIN.TXT: 65,535 seconds, to the nearest minute.
      EXPECT_EQ(caller_.time_limit_minutes, in_seconds ? 1092 : 32767);
    }
    std::remove(r.file);
  }
}

// What the packages really write is never taken for a damaged file: every
// fixture of a reader's parser is read to the end, a text one with either
// line end.
TEST_F(DropReaderErrorsTest, EveryFixtureIsReadWhole) {
  for (const DropFileCase& r : kDropFileCases) {
    int fixtures = 0;
    for (const auto& e : std::filesystem::directory_iterator(TINDREL_TEST_DATA)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(std::string(r.parser) + "_", 0) != 0) continue;
      ++fixtures;
      for (LineEnds ends : {LineEnds::AsWritten, LineEnds::Lf}) {
        if (r.binary && ends == LineEnds::Lf) continue;
        SCOPED_TRACE(std::string(r.name) + ": " + name + (ends == LineEnds::Lf ? ", LF" : ""));
        fresh_machine();
        copy_fixture(name, r.file, ends);
        EXPECT_EQ(run(r.reader()), -1) << screen_text(pc_.screen);
        EXPECT_FALSE(caller_.first_name.empty());
        std::remove(r.file);
      }
    }
    EXPECT_GT(fixtures, 0) << r.name;
  }
}

// DOOR.SYS where it really is on the host, not in the DOS form the door
// asked for it by, cut before its time line.
TEST_F(DropReaderErrorsTest, StopMessageNamesTheFileWhereItIs) {
  ASSERT_EQ(mkdir("node2", 0755), 0);
  from_.drop_path = "NODE2\\";
  write_file("node2/door.sys", DropText{std::vector<std::string>(18, "0")}.bytes());
  EXPECT_EQ(run(read_door_sys), kExitNoDropFile);
  EXPECT_EQ(stop_message().view(),
            "ERROR: " + dir_ + "/node2/door.sys ends before line 19 (minutes left)");
  EXPECT_EQ(pc_.clock.pauses, std::vector<unsigned>{2000});
}

}  // namespace
