#include "door/status_line.h"

#include "door/door_context.h"
#include "door/door_output.h"
#include "door/exit_status.h"
#include "door/local_colour.h"
#include "platform/pc/console.h"
#include "platform/pc/pc.h"
#include "platform/pc/runtime.h"
#include "platform/pc/text_screen.h"
#include "screen/screen_support.h"

namespace {

std::int32_t second_of_day(const DateTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

// The moment whose time the status line shows, as a second of the day; -1
// before it is drawn.
std::int32_t shown_second = -1;

Elapsed elapsed_at(const DateTime& now) {
  std::int32_t h = now.hour;
  if (h < door.start_hour) h += 24;  // the call has passed midnight
  std::int32_t d = (h * 3600 + now.minute * 60 + now.second) -
                   (door.start_hour * 3600 + door.start_minute * 60 + door.start_second);
  return {static_cast<std::uint16_t>(d / 3600), static_cast<std::uint16_t>(d % 3600 / 60),
          static_cast<std::uint16_t>(d % 60)};
}

}  // namespace

Elapsed elapsed_since_start() { return elapsed_at(pc().clock->now()); }

std::int16_t minutes_left() {
  Elapsed e = elapsed_since_start();
  return static_cast<std::int16_t>(door.time_limit_minutes - (e.hours * 60 + e.minutes) +
                                   door.time_adjust_minutes);
}

void refresh_status_line() {
  TextScreen& con = console();
  int col = con.where_x(), row = con.where_y();
  hide_cursor();
  const int rows = door.screen_rows;
  con.set_window(1, 1, TextScreen::kCols, rows);
  std::uint16_t fore = door.local_fore, back = door.local_back;
  set_local_fore(door.status_fore);
  set_local_back(door.status_back);

  if (door.status_redraw) {
    con.goto_xy(1, rows);
    con.clear_to_eol();
    Text name = door.user_first_name;
    name += " ";
    name += door.user_last_name;
    con_write(name);
    Text centre = door.door_name;
    centre += " - Node ";
    centre += number_text(door.node_number);
    con.goto_xy(40 - static_cast<int>(centre.size() / 2), rows);
    con_write(centre);
    door.status_redraw = 0;
  }

  DateTime now = pc().clock->now();
  Elapsed e = elapsed_at(now);
  shown_second = second_of_day(now);
  con.goto_xy(70, rows);
  // The minutes shown are one less than minutes_left and the seconds count
  // down from 60, so a fresh 30-minute call reads 29:60.
  Text time = number_text(static_cast<std::int16_t>(
      door.time_limit_minutes - 1 + door.time_adjust_minutes - (e.hours * 60 + e.minutes)));
  time += ":";
  time += number_text(static_cast<std::int16_t>(60 - e.seconds));
  time += "   ";
  con_write(time);

  if (minutes_left() < 1) {
    show_cursor();
    door_write_line("(*** Time limit exceeded ***)");
    door_write_line("");
    note_stop_message("(*** Time limit exceeded ***)");
    halt(kExitDone);
  }

  set_local_fore(fore);
  set_local_back(back);
  con.set_window(1, 1, TextScreen::kCols, rows - 1);
  con.goto_xy(col, row);
  show_cursor();
}

unsigned status_line_ms_to_change() {
  DateTime now = pc().clock->now();
  if (shown_second < 0 || second_of_day(now) != shown_second) return 0;
  unsigned to_next_second = static_cast<unsigned>(1000 - now.hundredths * 10);
  // With no console the line is seen by nobody: what matters is the
  // caller's minutes, which turn when the seconds of the call come round.
  if (!pc().keyboard->attached())
    return to_next_second + static_cast<unsigned>(59 - elapsed_at(now).seconds) * 1000;
  return to_next_second;
}
