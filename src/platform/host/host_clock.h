// The clock on the host: the local time of day (through the C library, so a
// preloaded time faker moves it for tests) and pauses that draw the screen
// first and end early for an ending signal.
#pragma once

#include "platform/pc/pc.h"

class HostClock : public Clock {
 public:
  DateTime now() override;
  DateTime utc_now() override;
  void pause_ms(unsigned ms) override;
  unsigned pause_for_line_ms(unsigned ms) override;
  std::uint64_t fine_ticks() override;
};
