// The commented tindrel.ctl and tindrel.cfg that make install puts under
// examples/ are files the door reads as a sysop would copy them.
#include <filesystem>
#include <string>

#include "config/control_file.h"
#include "door/door_context.h"
#include "dropfiles/drop_readers.h"
#include "page/page_settings.h"
#include "start/door_start.h"
#include "support/test_pc.h"

namespace {

// Goes up two levels from the test data and down into examples, so /src/tests/data leads to
// /src/examples. A trailing slash on the macro would use up one of the two steps.
const std::filesystem::path kExamples =
    std::filesystem::path(TINDREL_TEST_DATA).parent_path().parent_path() / "examples";

class ExampleFilesTest : public DoorTest {};

TEST_F(ExampleFilesTest, ControlFileReadsItsKeywordsAndSkipsItsComments) {
  // The example is copied under the name the door opens, so it passes through the same reader as a
  // sysop's own file.
  write_file("tindrel.ctl", file_contents((kExamples / "tindrel.ctl").string()));
  // If the door halts, the screen holds its report, so the failure message shows which value was
  // refused.
  ASSERT_EQ(run_until_halt([] { load_control_file("tindrel.ctl"); }), -1)
      << screen_text(pc_.screen);
  EXPECT_EQ(door.bbs_type, static_cast<std::uint8_t>(BbsType::DoorSys));
  EXPECT_EQ(door.sysop_first_name.view(), "Rita");
  EXPECT_EQ(door.sysop_last_name.view(), "Mendez");
  EXPECT_EQ(door.bbs_name.view(), "The Demo Board");
  EXPECT_EQ(door.status_line_enabled, 1);
  // The commented-out lines left every other default alone.
  EXPECT_EQ(door.max_time_minutes, 999);
  EXPECT_EQ(door.use_fossil, 1);
  EXPECT_EQ(door.quiet_mode, 0);
  EXPECT_EQ(door.tall_screen, 0);
}

TEST_F(ExampleFilesTest, SettingsFileEndsAtItsLastFieldBeforeTheNotes) {
  write_file("tindrel.cfg", file_contents((kExamples / "tindrel.cfg").string()));
  ASSERT_EQ(run_until_halt(read_page_settings), -1) << screen_text(pc_.screen);
  const PageSettings& s = page_settings;
  EXPECT_EQ(s.player_path.view(), "./play-sound");
  EXPECT_EQ(s.sound_count, 3);
  // The count is 3 and the indexes start at 0, so the last sound is number 2.
  EXPECT_EQ(s.sound_files[2].view(), "beep.wav");
  EXPECT_EQ(s.max_pages, 3);
  EXPECT_EQ(s.reason_colour, 14);
  EXPECT_EQ(s.log_switch, 'Y');
  EXPECT_EQ(s.hours_switch, 'N');
  EXPECT_EQ(s.hours_from, 18);
  EXPECT_EQ(s.hours_until, 8);
  // The command stays one value, with its spaces and its > intact.
  EXPECT_EQ(s.chat_command.view(), "echo Sysop answered > chat.txt");
}

}  // namespace
