#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"

CallerRecord read_info_bbs(const DropSource& from) {
  DropLines file;
  open_drop_file(file, from, "Opening file \"info.bbs\"", "info.bbs",
                 "Error in opening \"info.bbs\"");

  CallerRecord caller;
  split_first_word(file.line(1), caller.first_name, caller.last_name);
  caller.baud_rate = number_long(file.line(2));
  caller.com_port = number_byte(file.line(3));
  caller.access_level = number_word(file.line(4));
  // The local flag is matched in any case, the graphics flag only as
  // written: that is how the packages writing this file have always been read.
  caller.local_mode = line_is(file.line(5), "TRUE", WordCase::Any) ? 1 : 0;
  caller.time_limit_minutes = file.minutes(7);
  caller.graphics_level = line_is(file.line(8), "TRUE") ? 3 : 1;
  file.close();
  return caller;
}
