// The sysop's status line and the caller's time.
#pragma once

#include <cstdint>

struct Elapsed {
  std::uint16_t hours, minutes, seconds;
};

Elapsed elapsed_since_start();
std::int16_t minutes_left();
// Draws the status line; ends the door when the caller's time is used up.
void refresh_status_line();
// Milliseconds until the status line drawn last is out of date by the
// clock alone (the caller's time ticks once a second; with no console,
// where nobody sees it, only its minute counts): 0 when it is already, or
// when it has not been drawn yet.
unsigned status_line_ms_to_change();
