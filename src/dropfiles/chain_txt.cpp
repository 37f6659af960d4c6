#include <cmath>

#include "door/door_context.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"
#include "platform/pc/console.h"

namespace {

// WWIV writes the seconds left as a float ("  3600.000"); only the whole
// seconds count, and they are taken as an unsigned 16-bit number.
std::int16_t minutes_from_seconds_line(std::string_view line) {
  while (!line.empty() && line[0] == ' ') line.remove_prefix(1);
  std::size_t point = line.find('.');
  if (point != std::string_view::npos) line = line.substr(0, point);
  std::uint16_t seconds = number_word(line);
  return static_cast<std::int16_t>(std::round(seconds / 60.0));
}

}  // namespace

void read_chain_txt() {
  DropLines file;
  open_drop_file(file, "Opening file \"Chain.txt\"", "chain.txt", "Error in opening \"Chain.txt\"");

  split_run_together(file.line(2), door.user_first_name, door.user_last_name);
  door.access_level = number_word(file.line(11));
  door.graphics_level = file.line(14) == "0" ? 1 : 3;
  door.local_mode = file.line(15) == "0" ? 1 : 0;
  door.time_limit_minutes = minutes_from_seconds_line(file.line(16));
  door.baud_rate = number_long(file.line(20));
  door.com_port = number_byte(file.line(21));
  door.bbs_name = file.line(22);
  split_run_together(file.line(23), door.sysop_first_name, door.sysop_last_name);
  file.close();
}
