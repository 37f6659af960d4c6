#include "door/door_context.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"
#include "platform/pc/console.h"

void read_callinfo_bbs() {
  DropLines file;
  open_drop_file(file, "Opening file \"Callinfo.bbs\".", "callinfo.bbs",
                 "Error in opening \"Callinfo.bbs\"");

  split_first_word(file.line(1), door.user_first_name, door.user_last_name);
  door.access_level = number_word(file.line(4));
  door.time_limit_minutes = static_cast<std::int16_t>(number_word(file.line(5)));
  door.graphics_level = upper_copy(file.line(6)) == "COLOR" ? 3 : 1;
  door.local_mode = upper_copy(file.line(28)) == "REMOTE" ? 0 : 1;
  // The port line reads like "COM2"; the port does not decide local mode.
  door.com_port = fourth_character_number(file.line(29));
  door.baud_rate = number_long(file.line(31));
  file.close();
}
