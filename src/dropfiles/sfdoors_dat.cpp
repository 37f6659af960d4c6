/*
 * Fills a CallerRecord from fixed line positions of SFDOORS.DAT, opening the file first and
 * closing it once the last field is read.
 */
#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"

CallerRecord read_sfdoors_dat(const DropSource& from) {
  DropLines file;
  open_drop_file(file, from, "Opening \"SFDOORS.DAT\".", "SFDOORS.DAT", "Cannot load SFDOORS.DAT");

  CallerRecord caller;
  split_run_together(file.line(2), caller.first_name, caller.last_name);
  caller.baud_rate = number_long(file.line(5));
  caller.com_port = number_byte(file.line(6));
  // The port stays as read: speed 0 with port 2 gives com_port 2 and local_mode 1.
  caller.local_mode = (caller.baud_rate == 0 || caller.com_port == 0) ? 1 : 0;
  caller.time_limit_minutes = file.minutes(7);
  caller.graphics_level = line_is(file.line(10), "TRUE", WordCase::Any) ? 3 : 1;
  caller.access_level = number_word(file.line(11));
  file.close();
  return caller;
}
