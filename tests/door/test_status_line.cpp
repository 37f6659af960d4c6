// The status line and the caller's time.
#include <gtest/gtest.h>

#include "door/door_context.h"
#include "door/door_input.h"
#include "door/status_line.h"
#include "support/test_pc.h"

namespace {

class StatusLineTest : public DoorTest {
 protected:
  StatusLineTest() {
    door.local_mode = 1;
    door.screen_rows = 25;
    door.user_first_name = "JOHN";
    door.user_last_name = "SMITH";
    door.time_limit_minutes = 30;
    pc_.screen.set_window(1, 1, 80, 24);
    pc_.clock.set(2000, 1, 1, 10, 0, 0);
    door.start_hour = 10;
  }
  std::string status() { return screen_row(pc_.screen, 25); }
  std::string time_shown() { return status().substr(69); }
};

TEST_F(StatusLineTest, FirstRefreshDrawsNameDoorAndTime) {
  door.node_number = 12;
  refresh_status_line();
  std::string s = status();
  EXPECT_EQ(s.substr(0, 10), "JOHN SMITH");
  EXPECT_EQ(s.find("Your Door Name - Node 12"), 27u);  // column 28
  EXPECT_EQ(time_shown(), "29:60");
  EXPECT_EQ(pc_.screen.cell(1, 25).attr, 0x70);  // black on light grey
  EXPECT_EQ(door.status_redraw, 0);
}

TEST_F(StatusLineTest, NodeOneCentredFromColumn29) {
  refresh_status_line();
  EXPECT_EQ(status().find("Your Door Name - Node 1"), 28u);
}

TEST_F(StatusLineTest, TimeCountsDown) {
  const std::pair<int, const char*> cases[] = {{25, "29:35"}, {61, "28:59"}, {60 * 29 + 59, "0:1"}};
  for (auto [seconds, shown] : cases) {
    pc_.clock.set_time(10, 0, 0);
    pc_.clock.advance_ms(seconds * 1000ULL);
    refresh_status_line();
    EXPECT_EQ(time_shown(), shown) << seconds;
  }
}

TEST_F(StatusLineTest, RefreshPutsWindowCursorAndColoursBack) {
  pc_.screen.goto_xy(5, 7);
  door.local_fore = 14;
  pc_.screen.set_foreground(14);
  refresh_status_line();
  EXPECT_EQ(pc_.screen.where_x(), 5);
  EXPECT_EQ(pc_.screen.where_y(), 7);
  EXPECT_EQ(pc_.screen.window().y2, 24);
  EXPECT_EQ(pc_.screen.attr() & 0x0F, 14);
  EXPECT_TRUE(pc_.screen.cursor_visible());
}

TEST_F(StatusLineTest, OneMinuteCallEndsAfterAFullMinute) {
  door.time_limit_minutes = 1;
  EXPECT_EQ(run_until_halt(refresh_status_line), -1);
  EXPECT_EQ(time_shown(), "0:60");
  pc_.clock.advance_ms(59000);
  EXPECT_EQ(run_until_halt(refresh_status_line), -1);
  pc_.clock.advance_ms(1000);
  EXPECT_EQ(run_until_halt(refresh_status_line), 0);
  // Written where the cursor stood, after the time: it wraps off the status row.
  EXPECT_NE(screen_text(pc_.screen).find("Time limit exceeded ***)"), std::string::npos);
}

TEST_F(StatusLineTest, NoTimeLeftEndsTheFirstKeyWait) {
  door.time_limit_minutes = 0;
  door.status_line_enabled = 1;
  pc_.keyboard.type("x");
  EXPECT_EQ(run_until_halt([] { door_read_key(); }), 0);
}

TEST_F(StatusLineTest, StatusOffNeverEndsTheCall) {
  door.time_limit_minutes = 0;
  door.status_line_enabled = 0;
  pc_.keyboard.type("x");
  EXPECT_EQ(door_read_key(), 'x');
  EXPECT_EQ(status(), "");
}

TEST_F(StatusLineTest, SysopMinutesShowAtTheNextRefresh) {
  door.time_adjust_minutes = 4;
  refresh_status_line();
  EXPECT_EQ(time_shown(), "33:60");
  EXPECT_EQ(minutes_left(), 34);
}

TEST_F(StatusLineTest, CallAcrossMidnight) {
  pc_.clock.set(2000, 1, 1, 23, 58, 0);
  door.start_hour = 23;
  door.start_minute = 58;
  pc_.clock.advance_ms((5 * 60 + 7) * 1000);
  Elapsed e = elapsed_since_start();
  EXPECT_EQ(e.hours, 0);
  EXPECT_EQ(e.minutes, 5);
  EXPECT_EQ(e.seconds, 7);
  EXPECT_EQ(minutes_left(), 25);
}

TEST_F(StatusLineTest, RefreshedOnFirstPassAndEvery1000) {
  door.status_line_enabled = 1;
  refresh_status_line();
  pc_.screen.put_cell(75, 25, {'#', 7});
  pc_.keyboard.type_after_tests(1500, "k");
  int refreshes_seen = 0;
  pc_.keyboard.on_test = [&] {
    if (pc_.screen.cell(75, 25).ch != '#') {
      ++refreshes_seen;
      pc_.screen.put_cell(75, 25, {'#', 7});
    }
  };
  door_read_key();
  EXPECT_EQ(refreshes_seen, 2);  // pass 1 and pass 1001
}

// Key tests that last 500 us each, on the clock: the status line's text
// changes once a second, and an idle wait sleeps once for each change.
class IdleWaitTest : public StatusLineTest {
 protected:
  IdleWaitTest() {
    door.status_line_enabled = 1;
    pc_.keyboard.test_ns = 500000;
    pc_.keyboard.clock = &pc_.clock;
    pc_.keyboard.on_test = [this] {
      std::string row = status();
      std::string time = row.size() > 69 ? row.substr(69) : "";
      if (!time.empty() && (shown.empty() || shown.back().second != time))
        shown.emplace_back(clock_ms(), time);
    };
  }
  std::uint64_t clock_ms() {
    DateTime t = pc_.clock.now();
    return ((t.hour - 10) * 3600ULL + t.minute * 60 + t.second) * 1000 + t.hundredths * 10;
  }
  // Each time the status line showed, with the clock when it was first seen.
  std::vector<std::pair<std::uint64_t, std::string>> shown;
};

TEST_F(IdleWaitTest, SleepsOncePerSecondShownInsteadOfOncePerKeyTest) {
  pc_.keyboard.type_after_tests(20000, "k");  // ten seconds of key tests
  EXPECT_EQ(wait_key(), 'k');
  EXPECT_EQ(pc_.keyboard.tests_made, 20000u);  // the key ends the wait at its own test
  // Pass 1's key test, then one sleep to each next second.
  EXPECT_EQ(pc_.keyboard.sleeps, 11u);
  ASSERT_EQ(shown.size(), 10u);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].second, "29:" + std::to_string(60 - i)) << i;
    EXPECT_EQ(shown[i].first, i * 1000) << i;  // the second it shows, to the 10 ms
  }
}

// Headless, nobody sees the status line: the wait sleeps to the turn of
// the caller's minute, where the time limit may end the call.
TEST_F(IdleWaitTest, WithNoConsoleSleepsToTheMinute) {
  pc_.keyboard.at_console = false;
  pc_.keyboard.type_after_tests(360000, "k");  // three minutes of key tests
  EXPECT_EQ(wait_key(), 'k');
  // Pass 1's key test, then one sleep to each turn of the minute.
  EXPECT_EQ(pc_.keyboard.sleeps, 4u);
}

TEST_F(IdleWaitTest, TheSysopsTimeKeyShowsAtTheNextRefreshNotTheNextSecond) {
  pc_.keyboard.type_after_tests(2600, std::string_view("\0H", 2));  // Up, at 1.3 s
  pc_.keyboard.type_after_tests(6000, "k");
  EXPECT_EQ(wait_key(), 'k');
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[1].second, "29:59");
  // At the refresh the passes bring next (pass 3001, at 1.5 s), not at the
  // turn of the second.
  EXPECT_EQ(shown[2].second, "31:59");
  EXPECT_EQ(shown[2].first, 1500u);
}

}  // namespace
