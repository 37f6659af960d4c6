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
#include "support/test_pc.h"

namespace {

class DispatchTest : public DoorTest {};

TEST_F(DispatchTest, TypesWithoutAReaderOnlyNormalise) {
  for (int type : {6, static_cast<int>(kBbsTypeCount), 200, 255}) {
    SCOPED_TRACE(type);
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
    EXPECT_EQ(door.com_port, 0);
    EXPECT_EQ(door.baud_rate, 0);
    EXPECT_EQ(door.user_first_name, "J\xe9R\xf4ME");
    EXPECT_EQ(door.user_last_name, "O'NEIL");
    EXPECT_EQ(door.node_number, 1);
    EXPECT_EQ(door.local_mode, 0);
    EXPECT_EQ(door.access_level, 42);
    EXPECT_EQ(door.ansi_colour, 0);
    EXPECT_EQ(door.time_limit_minutes, 30);
  }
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
    door.ansi_colour = static_cast<std::uint8_t>(1 - c.ansi);
    load_drop_file();
    EXPECT_EQ(door.ansi_colour, c.ansi);
  }
}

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
      TestPc fresh;
      door = DoorContext{};
      door.bbs_type = static_cast<std::uint8_t>(c.type);
      EXPECT_EQ(run_until_halt(load_drop_file), kExitNoDropFile);
      std::string shown = screen_text(fresh.screen);
      EXPECT_NE(shown.find(std::string("ERROR: ") + c.message), std::string::npos) << shown;
      EXPECT_EQ(fresh.screen.bells(), 4u);
    }
    install_pc(&pc_.machine);
  }
}

// A new format's reader is tested with the others: every type that reads a
// file has its case.
TEST_F(DispatchTest, EveryFileReaderHasItsMissingFileCase) {
  for (std::size_t t = 0; t < kBbsTypeCount; ++t) {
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
// counter.dat and the console as printable text, through every file type.
// Printable ASCII and the code page's upper half stay; so does a plain name.
TEST_F(DispatchTest, NamesFromEveryDropFileArePrintable) {
  const std::string first = "Eve\x1b]2;X\x07";
  const std::string last = "Lee\x1b[2J\x7f\x8e";
  const std::string full = first + " " + last;
  const std::string board = "Evil\x0c\tBBS\x1b[5m";
  const std::string sysop =
      "Mal\x9b"
      "2J Ory\x01";
  // A fixture as its BBS writes it, with the lines given changed.
  auto fixture_lines = [](const char* name, std::vector<std::pair<std::size_t, std::string>> set) {
    DropText t;
    std::string bytes = fixture_bytes(name);
    for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
      t.lines.push_back(bytes.substr(at, end - at));
    for (const auto& [n, text] : set) t = t.with(n, text);
    return t.bytes();
  };
  auto record = [](const char* name, std::vector<std::pair<std::size_t, std::string>> fields) {
    std::string bytes = fixture_bytes(name);
    for (const auto& [offset, text] : fields) bytes.replace(offset, text.size(), text);
    return bytes;
  };
  auto padded = [](const std::string& text, std::size_t width) {
    return text + std::string(width - text.size(), ' ');
  };
  struct Case {
    BbsType type;
    const char* file;
    std::string bytes;
  };
  const Case kCases[] = {
      {BbsType::Rbbs, "DORINFO1.DEF",
       fixture_lines("dorinfo_def_12_lines_crlf.txt", {{7, first}, {8, last}})},
      {BbsType::Pcboard12, "PCBOARD.SYS",
       record("pcboard_sys_v12_128_bytes.sys", {{14, padded(full, 25)}})},
      {BbsType::Pcboard14, "PCBOARD.SYS",
       record("pcboard_sys_v14_144_bytes.sys", {{25, padded(first, 15)}, {84, padded(full, 25)}})},
      {BbsType::Wwiv, "CHAIN.TXT",
       fixture_lines("chain_txt_30_lines_leading_space_seconds_crlf.txt",
                     {{2, full}, {22, board}, {23, sysop}})},
      {BbsType::Wildcat, "CALLINFO.BBS",
       fixture_lines("callinfo_bbs_31_lines_crlf.txt", {{1, full}})},
      {BbsType::DoorSys, "DOOR.SYS", fixture_lines("door_sys_52_lines_crlf.txt", {{10, full}})},
      {BbsType::Phoenix, "INFO.BBS", fixture_lines("info_bbs_9_lines_crlf.txt", {{1, full}})},
      {BbsType::Spitfire, "SFDOORS.DAT",
       fixture_lines("sfdoors_dat_11_lines_crlf.txt", {{2, full}})},
      {BbsType::TwoAm, "JUMPER.DAT",
       fixture_lines("jumper_dat_16_lines_crlf.txt", {{5, first}, {6, last}})},
      {BbsType::Door32, "DOOR32.SYS",
       fixture_lines("door32_sys_11_lines_local_crlf.txt", {{6, full}})},
      {BbsType::Door32, "DOOR32.SYS",
       fixture_lines("door32_sys_11_lines_local_crlf.txt", {{6, ""}, {7, full}})},  // the alias
  };
  auto printable = [](const std::string& text) {
    for (unsigned char c : text)
      if (c < 32 || c == 127) return false;
    return true;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(BBS_TYPES[static_cast<std::size_t>(c.type)].software_name);
    door = DoorContext{};
    door.bbs_type = static_cast<std::uint8_t>(c.type);
    ASSERT_FALSE(c.bytes.empty()) << "no fixture";
    write_file(c.file, c.bytes);
    ASSERT_EQ(run_until_halt(load_drop_file), -1);
    EXPECT_EQ(door.user_first_name, "EVE.]2;X.");
    EXPECT_EQ(door.user_last_name, "LEE.[2J.\x8e");
    for (std::string_view t :
         {door.sysop_first_name.view(), door.sysop_last_name.view(), door.bbs_name.view()})
      EXPECT_TRUE(printable(std::string(t))) << t;
    std::remove(c.file);
  }
  door = DoorContext{};
  door.bbs_type = static_cast<std::uint8_t>(BbsType::Wwiv);
  write_file("CHAIN.TXT", kCases[3].bytes);
  load_drop_file();
  EXPECT_EQ(door.bbs_name, "Evil..BBS.[5m");
  EXPECT_EQ(door.sysop_first_name,
            "Mal\x9b"
            "2J");
  EXPECT_EQ(door.sysop_last_name, "Ory.");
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
    EXPECT_TRUE(fs::exists(root / "tests/dropfiles" / ("test_" + unit + ".cpp"))) << unit;
    EXPECT_TRUE(fs::exists(root / "fuzz" / ("fuzz_" + parser + ".cpp"))) << parser;
    int fixtures = 0;
    for (const auto& e : fs::directory_iterator(root / "tests/data"))
      fixtures += e.path().filename().string().rfind(parser + "_", 0) == 0;
    EXPECT_GT(fixtures, 0) << "no fixture tests/data/" << parser << "_*";
    ASSERT_NE(c.door.fixture, nullptr) << "no reading through the door in the row";
    EXPECT_EQ(std::string(c.door.fixture).rfind(parser + "_", 0), 0u)
        << "the reading through the door is not of a fixture of " << parser;
    EXPECT_TRUE(fs::exists(root / "tests/data" / c.door.fixture)) << c.door.fixture;
  }
}

}  // namespace
