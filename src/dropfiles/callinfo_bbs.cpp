/*
 * Fills a caller record from fixed line numbers of callinfo.bbs. The access level and speed use
 * the plain number rule, so a malformed line there gives 0 and does not stop the read.
 */
#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"

CallerRecord read_callinfo_bbs(const DropSource& from) {
  DropLines file;
  open_drop_file(file, from, "Opening file \"Callinfo.bbs\".", "callinfo.bbs",
                 "Error in opening \"Callinfo.bbs\"");

  CallerRecord caller;
  split_first_word(file.line(1), caller.first_name, caller.last_name);
  caller.access_level = number_word(file.line(4));
  caller.time_limit_minutes = file.minutes(5);
  caller.graphics_level = line_is(file.line(6), "COLOR", WordCase::Any) ? 3 : 1;
  // Any text that does not match REMOTE makes the call local.
  caller.local_mode = line_is(file.line(28), "REMOTE", WordCase::Any) ? 0 : 1;
  // The port line reads like "COM2"; the port does not decide local mode.
  caller.com_port = fourth_character_number(file.line(29));
  caller.baud_rate = number_long(file.line(31));
  file.close();
  return caller;
}
