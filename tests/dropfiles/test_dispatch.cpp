#include <filesystem>
#include <string>

#include "door/door_context.h"
#include "door/exit_status.h"
#include "dropfiles/drop_file_test.h"
#include "dropfiles/drop_readers.h"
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
    read_drop_file();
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
    read_drop_file();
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
    read_drop_file();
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
  read_drop_file();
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
  read_drop_file();
  EXPECT_EQ(door.user_first_name, "JO");
  EXPECT_EQ(door.time_limit_minutes, 120);
  EXPECT_EQ(door.ansi_colour, 1);
  EXPECT_EQ(door.node_number, 1);

  door.bbs_type = static_cast<std::uint8_t>(BbsType::Local);
  pc_.keyboard.type("ann lee\r");
  read_drop_file();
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
      EXPECT_EQ(run_until_halt(read_drop_file), kExitNoDropFile);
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

// A new format comes with its unit and its tests, its fuzz target, fixtures
// that the target replays under make test, and a row of the end-to-end
// information-screen test that reads one of them through the real door.
TEST_F(DispatchTest, EveryFileReaderHasItsTestsFuzzTargetFixtureAndEndToEndRow) {
  namespace fs = std::filesystem;
  const fs::path root = TINDREL_SOURCE_DIR;
  const std::string e2e = file_contents((root / "tests/e2e/test_dropfile_e2e.cpp").string());
  const std::size_t rows = e2e.find("const InfoCase kInfoCases[] = {");
  ASSERT_NE(rows, std::string::npos);
  const std::string info_cases = e2e.substr(rows, e2e.find("\n};", rows) - rows);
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
    EXPECT_NE(info_cases.find("\"" + parser + "_"), std::string::npos)
        << "no row of kInfoCases reads a fixture of " << parser;
  }
}

}  // namespace
