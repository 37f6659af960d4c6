/*
 * Runs load_drop_file over the shared door context and checks both what a reader put there and
 * what is normalised after it. A test sets bbs_type and the other inputs in door, makes the call,
 * then reads the results from door and from the simulated screen. The later tests are driven by
 * two tables: BBS_TYPES gives the reader for a type, and kDropFileCases gives the file, fixture
 * and name fields for it, and the two are checked against each other. Two helpers put control
 * bytes into a copy of a row's fixture before it is loaded.
 */
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "door/door_context.h"
#include "door/exit_status.h"
#include "dropfiles/drop_file_test.h"
#include "dropfiles/drop_readers.h"
#include "start/door_start.h"
#include "platform/pc/cp437.h"
#include "support/test_pc.h"

namespace {

class DispatchTest : public DoorTest {};

TEST_F(DispatchTest, TypesWithoutAReaderOnlyNormalise) {
  // kBbsTypeCount is the first value past the end of BBS_TYPES and 255 the largest a byte holds,
  // so the type has to be checked against the table before a reader is looked up.
  for (int type : {6, static_cast<int>(kBbsTypeCount), 200, 255}) {
    SCOPED_TRACE(type);
    // The call changes door in place. Without a fresh one, the second pass would start from values
    // already normalised by the first.
    door = DoorContext{};
    door.bbs_type = static_cast<std::uint8_t>(type);
    door.user_first_name = "j\xe9r\xf4me";
    door.user_last_name = "o'neil";
    door.node_number = 0;
    door.com_port = 3;
    door.baud_rate = 2400;
    door.local_mode = 0;
    door.access_level = 42;
    door.graphics_level = 1;
    door.ansi_colour = 1;
    door.time_limit_minutes = 30;
    door.max_time_minutes = 999;
    load_drop_file();
    // With no reader to set them, port 3 and speed 2400 are cleared, yet local_mode below stays 0:
    // clearing the port does not turn the call into a local one.
    EXPECT_EQ(door.com_port, 0);
    EXPECT_EQ(door.baud_rate, 0);
    // Only ASCII letters are raised; the bytes E9 and F4 come back as they went in.
    EXPECT_EQ(door.user_first_name, "J\xe9R\xf4ME");
    EXPECT_EQ(door.user_last_name, "O'NEIL");
    EXPECT_EQ(door.node_number, 1);
    EXPECT_EQ(door.local_mode, 0);
    EXPECT_EQ(door.access_level, 42);
    EXPECT_EQ(door.ansi_colour, 0);
    EXPECT_EQ(door.time_limit_minutes, 30);
  }
  // The screen is not reset between passes, so one check after the loop covers all four types.
  EXPECT_EQ(screen_text(pc_.screen), "");
  EXPECT_EQ(pc_.screen.bells(), 0u);
}

TEST_F(DispatchTest, AnsiColourFollowsTheGraphicsLevel) {
  struct Case {
    int graphics, ansi;
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {255, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.graphics);
    door.bbs_type = static_cast<std::uint8_t>(BbsType::Unassigned);
    door.graphics_level = static_cast<std::uint8_t>(c.graphics);
    // Starts from the opposite of the expected value, so a load that leaves the field alone fails.
    // Level 2 expects 0 and starts at 1.
    door.ansi_colour = static_cast<std::uint8_t>(1 - c.ansi);
    load_drop_file();
    EXPECT_EQ(door.ansi_colour, c.ansi);
  }
}

// The time is a signed 16-bit value and the cap an unsigned one, so they must be compared in a
// wider type. Read as unsigned, -5 would be 65531 and be cut to 999; read as signed, a cap of
// 65535 would be -1 and cut 32767 down to it. A cap of 0 is a real cap: 30 becomes 0, while -5 is
// already below it and stays.
TEST_F(DispatchTest, TimeIsCappedAsSignedAgainstUnsigned) {
  struct Case {
    int time, cap, expected;
  } cases[] = {
      {1500, 999, 999},    {999, 999, 999},       {1000, 999, 999},  {-5, 999, -5},
      {30, 0, 0},          {-5, 0, -5},           {0, 0, 0},         {32767, 65535, 32767},
      {-32768, 1, -32768}, {32767, 40000, 32767}, {500, 32767, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    door.bbs_type = static_cast<std::uint8_t>(BbsType::Unassigned);
    door.time_limit_minutes = static_cast<std::int16_t>(c.time);
    door.max_time_minutes = static_cast<std::uint16_t>(c.cap);
    load_drop_file();
    EXPECT_EQ(door.time_limit_minutes, c.expected);
  }
}

TEST_F(DispatchTest, MaintenanceRunHasNoCaller) {
  door.bbs_type = static_cast<std::uint8_t>(BbsType::Maint);
  // The port, speed, access level and graphics level start at values the run must replace, so the
  // checks below can't pass on leftovers.
  door.com_port = 2;
  door.baud_rate = 9600;
  door.access_level = 17;
  door.max_time_minutes = 60;
  door.graphics_level = 1;
  load_drop_file();
  EXPECT_EQ(door.local_mode, 1);
  EXPECT_EQ(door.user_first_name, "SYSTEM");
  EXPECT_EQ(door.user_last_name, "MAINT");
  EXPECT_EQ(door.time_limit_minutes, 60);  // 120, then the cap
  EXPECT_EQ(door.graphics_level, 3);
  EXPECT_EQ(door.ansi_colour, 1);
  EXPECT_EQ(door.access_level, 0);  // no caller, no caller's level
  EXPECT_EQ(door.com_port, 0);
  EXPECT_EQ(door.baud_rate, 0);
  EXPECT_EQ(screen_text(pc_.screen), "");
}

TEST_F(DispatchTest, ConsoleLogonsAreNormalisedToo) {
  // This logon takes the caller's name from the sysop fields, and the upper-casing comes
  // afterwards. Its 120 minutes are under the cap of 999 and so stay whole.
  door.bbs_type = static_cast<std::uint8_t>(BbsType::Sysop);
  door.sysop_first_name = "jo";
  door.sysop_last_name = "doe";
  door.node_number = 0;
  door.max_time_minutes = 999;
  load_drop_file();
  EXPECT_EQ(door.user_first_name, "JO");
  EXPECT_EQ(door.time_limit_minutes, 120);
  EXPECT_EQ(door.ansi_colour, 1);
  EXPECT_EQ(door.node_number, 1);

  door.bbs_type = static_cast<std::uint8_t>(BbsType::Local);
  // The line is queued before the call because this logon reads the name from the keyboard while
  // it runs.
  pc_.keyboard.type("ann lee\r");
  load_drop_file();
  EXPECT_EQ(door.user_first_name, "ANN");
  EXPECT_EQ(door.user_last_name, "LEE");
}

// Each file type goes to its own reader: a missing file names the file the
// reader wanted.
TEST_F(DispatchTest, EachTypeRunsItsReader) {
  for (const DropFileCase& c : kDropFileCases) {
    SCOPED_TRACE(c.name);
    {
      // A new machine for each row starts with an empty screen and no bells, so the count of
      // exactly 4 belongs to this row alone.
      TestPc fresh;
      door = DoorContext{};
      door.bbs_type = static_cast<std::uint8_t>(c.type);
      EXPECT_EQ(run_until_halt(load_drop_file), kExitNoDropFile);
      std::string shown = screen_text(fresh.screen);
      EXPECT_NE(shown.find(std::string("ERROR: ") + c.message), std::string::npos) << shown;
      EXPECT_EQ(fresh.screen.bells(), 4u);
    }
    // The row's own machine is gone at the closing brace, so the fixture's must be put back before
    // anything else uses the installed one.
    install_pc(&pc_.machine);
  }
}

// A new format's reader is tested with the others: every type that reads a
// file has its case.
TEST_F(DispatchTest, EveryFileReaderHasItsMissingFileCase) {
  for (std::size_t t = 0; t < kBbsTypeCount; ++t) {
    // Entries with no reader, and the three logons that read no file, need no case; a reader added
    // to the table without one fails here.
    DropReader reader = BBS_TYPES[t].reader;
    if (reader == nullptr || reader == logon_maint || reader == logon_local ||
        reader == logon_sysop)
      continue;
    bool found = false;
    for (const DropFileCase& c : kDropFileCases) found |= static_cast<std::size_t>(c.type) == t;
    EXPECT_TRUE(found) << "BBS type " << t << " (" << BBS_TYPES[t].software_name
                       << ") has no case in kDropFileCases";
  }
}

// A BBS writes whatever its callers typed: the names reach the log,
// counter.dat and the console as printable text, through every file type
// (each row of kDropFileCases, its names where the row says they lie).
// Printable ASCII and the code page's upper half stay; so does a plain name.
// The hostile text a field gets, in the file's own encoding.
std::string hostile_text(NameField::Holds holds, bool utf8) {
  // Neither name has a space inside it, since a space would split a full name in the wrong place.
  const std::string first = "Eve\x1b]2;X\x07";
  const std::string last = "Lee\x1b[2J\x7f\x8e";
  std::string cp437;
  switch (holds) {
    case NameField::First: cp437 = first; break;
    case NameField::Last: cp437 = last; break;
    case NameField::Full: cp437 = first + " " + last; break;
    case NameField::Board: cp437 = "Evil\x0c\tBBS\x1b[5m"; break;
    case NameField::Sysop:
      // The literal is in two pieces because a hex escape takes as many hex digits as follow it:
      // joined, the 2 would become part of the escape.
      cp437 =
          "Mal\x9b"
          "2J Ory\x01";
      break;
    case NameField::Nothing: break;
  }
  if (!utf8) return cp437;
  std::string text;
  // The byte must be unsigned: as a signed char, 8E would be negative, pass the test for ASCII and
  // miss its conversion to UTF-8.
  for (unsigned char c : cp437)
    text += c < 0x80 ? std::string(1, static_cast<char>(c))
                     : std::string(cp437_utf8(c).bytes, cp437_utf8(c).len);
  return text;
}

// The row's fixture with the fields given holding hostile names.
std::string with_hostile_names(const DropFileCase& c, const std::vector<NameField>& fields) {
  if (c.binary) {
    std::string bytes = fixture_bytes(c.door.fixture);
    for (const NameField& f : fields) {
      std::string text = hostile_text(f.holds, c.utf8);
      // In a binary file, at is a byte offset. Padding the text with spaces to the full width
      // keeps the later fields at their offsets; the text must not be longer than the width, as
      // the subtraction is unsigned.
      bytes.replace(f.at, f.width, text + std::string(f.width - text.size(), ' '));
    }
    return bytes;
  }
  DropText lines{fixture_lines(c.door.fixture)};
  // In a text file, at is a line number counted from 1. Each with() gives back a changed copy, so
  // the result is carried into the next step.
  for (const NameField& f : fields) lines = lines.with(f.at, hostile_text(f.holds, c.utf8));
  return lines.bytes();
}

TEST_F(DispatchTest, NamesFromEveryDropFileArePrintable) {
  struct Case {
    const DropFileCase* row;
    std::vector<NameField> names;
  };
  std::vector<Case> cases;
  for (const DropFileCase& c : kDropFileCases) cases.push_back({&c, c.names});
  // Beyond one case a reader: DOOR32.SYS's alias, taken when the real name is empty.
  for (const DropFileCase& c : kDropFileCases)
    if (c.type == BbsType::Door32)
      cases.push_back(
          {&c, {{.holds = NameField::Nothing, .at = 6}, {.holds = NameField::Full, .at = 7}}});
  auto printable = [](std::string_view text) {
    // Unsigned again, so that bytes from 80 up count as printable and not as negative numbers
    // below 32.
    for (unsigned char c : text)
      if (c < 32 || c == 127) return false;
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row->name);
    ASSERT_FALSE(c.names.empty()) << "the row says nowhere where its file names the caller";
    door = DoorContext{};
    door.bbs_type = static_cast<std::uint8_t>(c.row->type);
    std::string bytes = with_hostile_names(*c.row, c.names);
    ASSERT_FALSE(bytes.empty()) << "no fixture";
    write_file(c.row->file, bytes);
    // run_until_halt gives -1 when the load returns normally, and the exit status when it stops
    // the door.
    ASSERT_EQ(run_until_halt(load_drop_file), -1) << screen_text(pc_.screen);
    // Each control byte becomes one dot and the rest is upper-cased: ESC and BEL are the two dots
    // here. In the last name DEL turns into a dot too, but 8E stays.
    EXPECT_EQ(door.user_first_name, "EVE.]2;X.");
    EXPECT_EQ(door.user_last_name, "LEE.[2J.\x8e");
    for (std::string_view text :
         {door.sysop_first_name.view(), door.sysop_last_name.view(), door.bbs_name.view()})
      EXPECT_TRUE(printable(text)) << text;
    for (const NameField& f : c.names) {
      if (f.holds == NameField::Board) {
        EXPECT_EQ(door.bbs_name, "Evil..BBS.[5m");
      } else if (f.holds == NameField::Sysop) {
        // Only the start of the first name and the end of the last are compared, which holds
        // whether the text was split at its space or stored whole in both.
        EXPECT_EQ(door.sysop_first_name.view().substr(0, 4), "Mal\x9b");
        EXPECT_EQ(door.sysop_last_name.view().substr(door.sysop_last_name.size() - 4), "Ory.");
      }
    }
    // Removed so that a later row can't read this row's file.
    std::remove(c.row->file);
  }
}

// A new format comes with its unit and its tests, its fuzz target, fixtures
// that the target replays under make test, and a reading of one of them
// through the real door in its row, which the end-to-end information-screen
// test runs.
TEST_F(DispatchTest, EveryFileReaderHasItsTestsFuzzTargetFixtureAndEndToEndRow) {
  namespace fs = std::filesystem;
  const fs::path root = TINDREL_SOURCE_DIR;
  for (const DropFileCase& c : kDropFileCases) {
    SCOPED_TRACE(c.name);
    const std::string unit = c.unit, parser = c.parser;
    EXPECT_TRUE(fs::exists(root / "src/dropfiles" / (unit + ".cpp"))) << unit;
    std::string tests =
        file_contents((root / "tests/dropfiles" / ("test_" + unit + ".cpp")).string());
    EXPECT_TRUE(tests.find("TEST_F(") != std::string::npos ||
                tests.find("TEST(") != std::string::npos ||
                tests.find("TEST_P(") != std::string::npos)
        << "no unit test in tests/dropfiles/test_" << unit << ".cpp";
    EXPECT_TRUE(fs::exists(root / "fuzz" / ("fuzz_" + parser + ".cpp"))) << parser;
    int fixtures = 0;
    // rfind with position 0 can match only at the start, so this counts the file names that begin
    // with the parser's name and an underscore.
    for (const auto& e : fs::directory_iterator(root / "tests/data"))
      fixtures += e.path().filename().string().rfind(parser + "_", 0) == 0;
    EXPECT_GT(fixtures, 0) << "no fixture tests/data/" << parser << "_*";
    // Must stop the test here, because the next check builds a std::string from the pointer, which
    // may not be null.
    ASSERT_NE(c.door.fixture, nullptr) << "no reading through the door in the row";
    EXPECT_EQ(std::string(c.door.fixture).rfind(parser + "_", 0), 0u)
        << "the reading through the door is not of a fixture of " << parser;
    EXPECT_TRUE(fs::exists(root / "tests/data" / c.door.fixture)) << c.door.fixture;
  }
}

}  // namespace
