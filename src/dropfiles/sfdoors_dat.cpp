#include "door/door_context.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"
#include "platform/pc/console.h"

void read_sfdoors_dat() {
  DropLines file;
  open_drop_file(file, "Opening \"SFDOORS.DAT\".", "SFDOORS.DAT", "Cannot load SFDOORS.DAT");

  split_run_together(upper_copy(file.line(2)), door.user_first_name, door.user_last_name);
  door.baud_rate = number_long(file.line(5));
  door.com_port = number_byte(file.line(6));
  door.local_mode = (door.baud_rate == 0 || door.com_port == 0) ? 1 : 0;
  door.time_limit_minutes = static_cast<std::int16_t>(number_word(file.line(7)));
  door.graphics_level = upper_copy(file.line(10)) == "TRUE" ? 3 : 1;
  door.access_level = number_word(file.line(11));
  file.close();
}
