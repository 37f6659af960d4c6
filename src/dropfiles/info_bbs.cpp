#include "door/door_context.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"
#include "platform/pc/console.h"

void read_info_bbs() {
  DropLines file;
  open_drop_file(file, "Opening file \"info.bbs\"", "info.bbs", "Error in opening \"info.bbs\"");

  split_first_word(file.line(1), door.user_first_name, door.user_last_name);
  door.baud_rate = number_long(file.line(2));
  door.com_port = number_byte(file.line(3));
  door.access_level = number_word(file.line(4));
  // The local flag is matched in any case, the graphics flag only as
  // written: that is how the packages writing this file have always been read.
  door.local_mode = upper_copy(file.line(5)) == "TRUE" ? 1 : 0;
  door.time_limit_minutes = static_cast<std::int16_t>(number_word(file.line(7)));
  door.graphics_level = file.line(8) == "TRUE" ? 3 : 1;
  file.line(9);
  file.close();
}
