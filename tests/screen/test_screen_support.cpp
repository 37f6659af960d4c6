// Adapter probe, cursor shape and screen save on each adapter.
#include <gtest/gtest.h>

#include "platform/pc/bios.h"
#include "platform/pc/text_screen.h"
#include "screen/screen_support.h"
#include "support/test_pc.h"

namespace {

// The functions under test take no machine, so they act on the TestPc built in the same turn. The
// probe does not tell VGA from EGA. The expected cursor covers two lines near the foot of the
// character cell, 14 to 15 for VGA's 16-line characters and 6 to 7 for CGA's 8.
TEST(ScreenSupport, EachAdapter) {
  struct Case {
    Adapter adapter;
    VideoAdapter probed;
    std::uint16_t segment;
    int cursor_start, cursor_end;
  } cases[] = {
      {.adapter = Adapter::Vga,
       .probed = VideoAdapter::EgaColour,
       .segment = 0xB800,
       .cursor_start = 14,
       .cursor_end = 15},
      {.adapter = Adapter::Ega,
       .probed = VideoAdapter::EgaColour,
       .segment = 0xB800,
       .cursor_start = 12,
       .cursor_end = 13},
      {.adapter = Adapter::Cga,
       .probed = VideoAdapter::Colour,
       .segment = 0xB800,
       .cursor_start = 6,
       .cursor_end = 7},
      {.adapter = Adapter::Mda,
       .probed = VideoAdapter::Mono,
       .segment = 0xB000,
       .cursor_start = 12,
       .cursor_end = 13},
  };
  for (const auto& c : cases) {
    TestPc machine(c.adapter);
    EXPECT_EQ(has_ega_or_better(), c.adapter == Adapter::Vga || c.adapter == Adapter::Ega);
    EXPECT_EQ(probe_video_adapter(), c.probed);
    EXPECT_EQ(text_screen_segment(), c.segment);
    // Hidden first, so that the check after show_cursor proves it did something.
    hide_cursor();
    EXPECT_FALSE(machine.screen.cursor_visible());
    show_cursor();
    EXPECT_TRUE(machine.screen.cursor_visible());
    EXPECT_EQ(machine.screen.cursor_start(), c.cursor_start);
    EXPECT_EQ(machine.screen.cursor_end(), c.cursor_end);
  }
}

TEST(ScreenSupport, TallModeUsesTheEightLineFont) {
  for (auto [adapter, rows] : {std::pair{Adapter::Vga, 50}, std::pair{Adapter::Ega, 43}}) {
    TestPc machine(adapter);
    set_console_text_mode(kModeCo80 | kFont8x8);
    EXPECT_EQ(machine.screen.rows(), rows);
    EXPECT_EQ(console_text_mode(), kModeCo80 | kFont8x8);
    show_cursor();
    EXPECT_EQ(machine.screen.cursor_start(), 6);
    EXPECT_EQ(machine.screen.cursor_end(), 7);
    set_console_text_mode(kModeCo80);
    EXPECT_EQ(machine.screen.rows(), 25);
  }
  TestPc cga(Adapter::Cga);  // no EGA BIOS: the font call does nothing
  set_console_text_mode(kModeCo80 | kFont8x8);
  EXPECT_EQ(cga.screen.rows(), 25);
}

TEST(ScreenSupport, SaveAndRestoreTheFirst25RowsAndTheCursor) {
  TestPc machine(Adapter::Vga);
  screen_support_startup();
  set_console_text_mode(kModeCo80 | kFont8x8);
  TextScreen& s = machine.screen;
  // The window starts at 1,1, so its positions are also screen positions, and it takes in row 30,
  // which the clear wipes as well.
  s.set_window(1, 1, 80, 49);
  s.goto_xy(1, 3);
  s.write("before");
  s.goto_xy(1, 30);
  s.write("row thirty");
  s.goto_xy(7, 3);
  save_screen();
  s.clear_window();
  s.write("help screen");
  s.goto_xy(1, 30);
  s.write("overwritten");
  restore_screen();
  EXPECT_EQ(screen_row(s, 3), "before");
  // Row 1 was blank when saved: restoring must put back blanks as well as text.
  EXPECT_EQ(screen_row(s, 1), "");
  EXPECT_EQ(screen_row(s, 30), "overwritten");  // below row 25 is not saved
  EXPECT_EQ(s.where_x(), 7);
  EXPECT_EQ(s.where_y(), 3);
}

TEST(ScreenSupport, MonochromeSavesFromB000) {
  TestPc machine(Adapter::Mda);
  screen_support_startup();
  machine.screen.write("mono");
  save_screen();
  machine.screen.clear_window();
  restore_screen();
  EXPECT_EQ(screen_row(machine.screen, 1), "mono");
  // The monochrome machine has no memory at B800h, so a save through the colour segment could not
  // have worked.
  EXPECT_EQ(machine.bios.memory(0xB800), nullptr);
}

}  // namespace
