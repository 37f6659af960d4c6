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
