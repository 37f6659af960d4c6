#include "door/door_context.h"
#include "door/door_text.h"
#include "door/exit_status.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"

namespace {

// Line 5 holds the connect speed before the word BAUD ("2400 BAUD,N,8,1");
// the character just before the word is the separator and is never taken.
// A local caller shows as "LOCAL BAUD" or "0 BAUD".
void take_speed_line(std::string_view line) {
  Text upper = upper_copy(line);
  std::size_t at = upper.view().find("BAUD");
  std::size_t p = at == std::string_view::npos ? 0 : at + 1;  // 1-based, 0 when absent
  Text speed;
  if (p >= 3) speed = upper.view().substr(0, p - 2);
  if (!speed.empty() && speed[0] == ' ') speed.erase(0);

  door.baud_rate = number_long(speed);
  if (speed == "LOCA" || speed == "LOCAL") door.local_mode = 1;
  if (door.baud_rate == 0) door.local_mode = 1;
}

// The number lines carry padding from some packages: one leading space and
// any trailing ones are dropped before the number rule.
std::uint16_t padded_number(std::string_view line) {
  if (!line.empty() && line[0] == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return number_word(line);
}

// DORINFOx.DEF for the node, x its number; a package that writes one file
// whatever the node (DORINFO1.DEF) is read from that one when the node has
// none of its own. When neither is there, the message names the node's file.
void open_dorinfo(DropLines& file) {
  CountedText<5> node = int_text(door.node_number);
  Text name = door.drop_path;
  name += "DORINFO";
  name += node;
  name += ".DEF";
  door.drop_file_fallback = 0;
  if (file.open(name)) return;
  if (door.node_number != 1) {
    Text first = door.drop_path;
    first += "DORINFO1.DEF";
    if (file.open(first)) {
      door.drop_file_fallback = 1;
      return;
    }
  }
  Text message = "Can't open DORINFO";
  message += node;
  message += ".DEF";
  halt_with_error(message, kExitNoDropFile);
}

}  // namespace

void read_dorinfo_def() {
  DropLines file;
  open_dorinfo(file);

  door.local_mode = 0;
  door.com_port = fourth_character_number(file.line(4));
  if (door.com_port == 0) door.local_mode = 1;

  take_speed_line(file.line(5));

  door.user_first_name = file.line(7);
  door.user_last_name = file.line(8);

  // The graphics line counts from 0 (plain text), graphics_level from 1.
  // Packages that write 1 for ANSI colour are read with color1_mode set.
  std::uint8_t level = static_cast<std::uint8_t>(padded_number(file.line(10)) + 1);
  if (door.color1_mode) level = static_cast<std::uint8_t>(level + 1);
  door.graphics_level = level;
  door.access_level = padded_number(file.line(11));
  door.time_limit_minutes = static_cast<std::int16_t>(padded_number(file.line(12)));
  file.close();

  door.user_first_name = upper_copy(door.user_first_name);
  door.user_last_name = upper_copy(door.user_last_name);
}
