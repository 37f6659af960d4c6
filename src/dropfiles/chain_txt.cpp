#include <cmath>

#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"

namespace {

// WWIV writes the seconds left as a float ("  3600.000"); only the whole
// seconds count, an unsigned 16-bit number (a day's 86,400 is its most,
// 65,535). The number rule passes over the leading spaces.
std::int16_t minutes_from_seconds_line(DropLines& file, int n) {
  constexpr std::string_view kWhat = "seconds left";
  Text line = file.needed_line(n, kWhat);
  std::string_view whole = line.view();
  std::size_t point = whole.find('.');
  if (point != std::string_view::npos) whole = whole.substr(0, point);
  std::int32_t seconds = file.time_in(whole, n, 0, 65535, kWhat);
  return static_cast<std::int16_t>(std::round(seconds / 60.0));
}

}  // namespace

CallerRecord read_chain_txt(const DropSource& from) {
  DropLines file;
  open_drop_file(file, from, "Opening file \"Chain.txt\"", "chain.txt",
                 "Error in opening \"Chain.txt\"");

  CallerRecord caller;
  split_run_together(file.line(2), caller.first_name, caller.last_name);
  caller.access_level = number_word(file.line(11));
  caller.graphics_level = line_is(file.line(14), "0") ? 1 : 3;
  // The reverse of read_callinfo_bbs: only "0" means local, and any other text makes the call
  // remote.
  caller.local_mode = line_is(file.line(15), "0") ? 1 : 0;
  caller.time_limit_minutes = minutes_from_seconds_line(file, 16);
  caller.baud_rate = number_long(file.line(20));
  caller.com_port = number_byte(file.line(21));
  caller.names_system = true;
  caller.bbs_name = file.line(22);
  split_run_together(file.line(23), caller.sysop_first_name, caller.sysop_last_name);
  file.close();
  return caller;
}
