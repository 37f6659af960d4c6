#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"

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

CallerRecord read_door_sys(const DropSource& from) {
  DropLines file;
  open_drop_file(file, from, "Opening \"DOOR.SYS\".", "DOOR.SYS", "Cannot load DOOR.SYS");

  CallerRecord caller;
  caller.com_port = port_from_line(file.line(1));
  caller.local_mode = caller.com_port == 0 ? 1 : 0;
  caller.baud_rate = number_long(file.line(5));
  split_run_together(file.line(10), caller.first_name, caller.last_name);
  caller.access_level = number_word(file.line(15));
  caller.time_limit_minutes = file.minutes(19);
  // "GR" graphics; "NG" and "7E" (7-bit, even parity) callers get plain text.
  caller.graphics_level = line_is(file.line(20), "GR") ? 3 : 1;
  file.close();
  return caller;
}
