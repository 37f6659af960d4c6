#include "door/door_context.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"
#include "platform/pc/console.h"

namespace {

// Lines 15 and 16 are two flags, extended characters and ANSI; ANSI wins,
// and extended characters count only when ANSI is plainly "FALSE".
std::uint8_t graphics_from_flags(std::string_view extended, std::string_view ansi) {
  if (ansi == "TRUE") return 3;
  if (extended == "TRUE" && ansi == "FALSE") return 2;
  return 1;
}

}  // namespace

void read_jumper_dat() {
  door.local_mode = 0;
  door.access_level = 0;
  DropLines file;
  open_drop_file(file, "Opening JUMPER.DAT", "JUMPER.DAT", "Cannot open JUMPER.DAT");

  door.user_first_name = file.line(5);
  door.user_last_name = file.line(6);
  door.time_limit_minutes = static_cast<std::int16_t>(number_word(file.line(8)));
  door.com_port = number_byte(file.line(9));
  if (door.com_port == 0) door.local_mode = 1;
  door.baud_rate = number_long(file.line(10));
  if (door.baud_rate == 0) door.local_mode = 1;
  Text extended = file.line(15);
  door.graphics_level = graphics_from_flags(extended, file.line(16));
  file.close();
}
