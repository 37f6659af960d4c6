#include "door/door_text.h"
#include "door/exit_status.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"

namespace {

// Line 5 holds the connect speed before the word BAUD ("2400 BAUD,N,8,1");
// the character just before the word is the separator and is never taken.
// A local caller shows as "LOCAL BAUD" or "0 BAUD".
void take_speed_line(std::string_view line, CallerRecord& caller) {
  Text upper = upper_copy(line);
  std::size_t at = upper.view().find("BAUD");
  std::size_t p = at == std::string_view::npos ? 0 : at + 1;  // 1-based, 0 when absent
  Text speed;
  if (p >= 3) speed = upper.view().substr(0, p - 2);
  if (!speed.empty() && speed[0] == ' ') speed.erase(0);

  caller.baud_rate = number_long(speed);
  if (speed == "LOCA" || speed == "LOCAL") caller.local_mode = 1;
  if (caller.baud_rate == 0) caller.local_mode = 1;
}

// The number lines carry padding from some packages: the number rule passes
// over leading spaces, and the trailing ones are dropped before it.
std::string_view unpadded(std::string_view line) {
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return line;
}

// DORINFOx.DEF for the node, x its number; a package that writes one file
// whatever the node (DORINFO1.DEF) is read from that one when the node has
// none of its own. When neither is there, the message names the node's file.
void open_dorinfo(DropLines& file, const DropSource& from, CallerRecord& caller) {
  CountedText<5> node = int_text(from.node_number);
  Text name = from.drop_path;
  name += "DORINFO";
  name += node;
  name += ".DEF";
  if (file.open(name)) return;
  FileFault fault = file.failure();
  if (from.node_number != 1) {
    Text first = from.drop_path;
    first += "DORINFO1.DEF";
    if (file.open(first)) {
      caller.drop_file_fallback = 1;
      return;
    }
  }
  Text message = "Can't open DORINFO";
  message += node;
  message += ".DEF";
  halt_with_error(drop_file_failure(message, fault), kExitNoDropFile);
}

}  // namespace

CallerRecord read_dorinfo_def(const DropSource& from) {
  DropLines file;
  CallerRecord caller;
  open_dorinfo(file, from, caller);

  caller.com_port = fourth_character_number(file.line(4));
  if (caller.com_port == 0) caller.local_mode = 1;

  take_speed_line(file.line(5), caller);

  caller.first_name = file.line(7);
  caller.last_name = file.line(8);

  // The graphics line counts from 0 (plain text), graphics_level from 1.
  // Packages that write 1 for ANSI colour are read with color1_mode set.
  std::uint8_t level = static_cast<std::uint8_t>(number_word(unpadded(file.line(10))) + 1);
  if (from.color1_mode) level = static_cast<std::uint8_t>(level + 1);
  caller.graphics_level = level;
  caller.access_level = number_word(unpadded(file.line(11)));
  Text minutes = file.needed_line(12, kMinutesLeft);
  caller.time_limit_minutes = file.minutes_in(unpadded(minutes), 12);
  file.close();
  return caller;
}
