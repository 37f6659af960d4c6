#include "door/door_text.h"
#include "door/exit_status.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"
#include "platform/pc/pc.h"
#include "platform/pc/text.h"

namespace {

// Line 1: how the caller is connected.
enum CommType : std::int32_t { kLocal = 0, kSerial = 1, kTelnet = 2 };

// A remote caller is on COM1, whose line is the handle the BBS passed on
// (a serial port's or the caller's socket) unless the host names COM1 itself.
void take_comm_handle(CallerRecord& caller, std::int32_t handle) {
  caller.com_port = 1;
  caller.local_mode = 0;
  if (pc().process->lend_line(1, handle)) return;
  Text message = "DOOR32.SYS comm handle ";
  message += number_text(handle);
  message += " is not an open descriptor";
  halt_with_error(message, kExitNoCallerLine);
}

// Line 10, the emulation: a number, or the word some packages write instead.
// 0 (ASCII) is plain text and every other number takes ANSI, the only
// graphics the door has; the words stand for the numbers of the 11-line
// convention (ASCII 0, ANSI 1, AVATAR 2, RIP 3), in any case, after leading
// spaces as the number rule allows. A word the door does not know is plain
// text, as such a word read before: nothing the caller's terminal may not draw.
bool emulation_is_ansi(std::string_view line) {
  while (!line.empty() && line[0] == ' ') line.remove_prefix(1);
  Text word = upper_copy(line);
  if (word == "ASCII") return false;
  if (word == "ANSI" || word == "AVATAR" || word == "RIP") return true;
  return number_word(line) != 0;  // the number kept in a word, as it always was
}

}  // namespace

CallerRecord read_door32_sys(const DropSource& from) {
  DropLines file;
  open_drop_file(file, from, "Opening \"DOOR32.SYS\".", "DOOR32.SYS", "Cannot load DOOR32.SYS");

  CallerRecord caller;
  std::int32_t comm_type = door_number(file.line(1));
  std::int32_t handle = door_number(file.line(2));
  if (comm_type == kSerial || comm_type == kTelnet) {
    take_comm_handle(caller, handle);
  } else if (comm_type == kLocal) {
    caller.local_mode = 1;
  } else {
    Text message = "DOOR32.SYS comm type ";
    message += number_text(comm_type);
    message += " is not 0, 1 or 2";
    halt_with_error(message, kExitNoDropFile);
  }
  caller.baud_rate = number_long(file.line(3));
  // Line 4 names the BBS software, line 5 is the user's record number.
  Text real_name = file.line(6);
  const Text& alias = file.line(7);
  split_run_together(real_name.empty() ? alias.view() : real_name.view(), caller.first_name,
                     caller.last_name);
  caller.access_level = number_word(file.line(8));
  caller.time_limit_minutes = file.minutes(9);
  caller.graphics_level = emulation_is_ansi(file.line(10)) ? 3 : 1;
  // The node the BBS wrote wins over /N; a node of 0 leaves /N's.
  caller.node_number = number_byte(file.line(11));
  caller.names_node = caller.node_number != 0;
  file.close();
  return caller;
}
