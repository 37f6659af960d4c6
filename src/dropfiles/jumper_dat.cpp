#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"

namespace {

// Lines 15 and 16 are two flags, extended characters and ANSI; ANSI wins,
// and extended characters count only when ANSI is plainly "FALSE".
std::uint8_t graphics_from_flags(std::string_view extended, std::string_view ansi) {
  if (line_is(ansi, "TRUE")) return 3;
  if (line_is(extended, "TRUE") && line_is(ansi, "FALSE")) return 2;
  return 1;
}

}  // namespace

CallerRecord read_jumper_dat(const DropSource& from) {
  DropLines file;
  open_drop_file(file, from, "Opening JUMPER.DAT", "JUMPER.DAT", "Cannot open JUMPER.DAT");

  CallerRecord caller;
  caller.first_name = file.line(5);
  caller.last_name = file.line(6);
  caller.time_limit_minutes = file.minutes(8);
  caller.com_port = number_byte(file.line(9));
  caller.baud_rate = number_long(file.line(10));
  caller.local_mode = (caller.com_port == 0 || caller.baud_rate == 0) ? 1 : 0;
  Text extended = file.line(15);
  caller.graphics_level = graphics_from_flags(extended, file.line(16));
  file.close();
  return caller;
}
