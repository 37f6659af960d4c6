#include "door/door_context.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"
#include "platform/pc/console.h"

namespace {

// Line 1 reads "COM1:" (some packages leave out the colon, "COM0"): the
// port text is the 4th character followed by the 6th and later ones, so the
// colon never reaches the number rule. Only COM0 to COM9 can be told; a
// two-digit port keeps its colon and reads as 0.
std::uint8_t port_from_line(std::string_view line) {
  Text port = line;
  port.erase(0, 3);
  port.erase(1);
  return number_byte(port);
}

}  // namespace

void read_door_sys() {
  DropLines file;
  open_drop_file(file, "Opening \"DOOR.SYS\".", "DOOR.SYS", "Cannot load DOOR.SYS");

  door.com_port = port_from_line(file.line(1));
  door.local_mode = door.com_port == 0 ? 1 : 0;
  door.baud_rate = number_long(file.line(5));
  split_run_together(upper_copy(file.line(10)), door.user_first_name, door.user_last_name);
  door.access_level = number_word(file.line(15));
  door.time_limit_minutes = static_cast<std::int16_t>(number_word(file.line(19)));
  // "GR" graphics; "NG" and "7E" (7-bit, even parity) callers get plain text.
  door.graphics_level = file.line(20) == "GR" ? 3 : 1;
  file.close();
}
