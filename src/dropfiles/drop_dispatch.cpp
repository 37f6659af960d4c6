#include <cstdint>

#include "door/door_context.h"
#include "door/door_text.h"
#include "dropfiles/drop_readers.h"

namespace {

void upper_case_names(CountedText<30>& first, CountedText<30>& last) {
  first = upper_copy(first);
  last = upper_copy(last);
}

}  // namespace

// The names go to the log, counter.dat and the console: none of the BBS's
// bytes may act on the sysop's terminal there.
CallerRecord read_caller(DropReader reader, const DropSource& from) {
  CallerRecord caller = reader(from);
  upper_case_names(caller.first_name, caller.last_name);
  for (CountedText<30>* name :
       {&caller.first_name, &caller.last_name, &caller.sysop_first_name, &caller.sysop_last_name})
    *name = printable_copy(*name);
  caller.bbs_name = printable_copy(caller.bbs_name);
  return caller;
}

void read_drop_file() {
  // A port the control file named never survives: the drop file says which
  // line the caller is on, or there is none.
  door.baud_rate = 0;
  door.com_port = 0;

  if (door.bbs_type < kBbsTypeCount && BBS_TYPES[door.bbs_type].reader != nullptr) {
    DropSource from;
    from.drop_path = door.drop_path;
    from.node_number = door.node_number;
    from.node_option = door.node_option != 0;
    from.color1_mode = door.color1_mode;
    from.sysop_first_name = door.sysop_first_name;
    from.sysop_last_name = door.sysop_last_name;
    const CallerRecord caller = read_caller(BBS_TYPES[door.bbs_type].reader, from);

    door.user_first_name = caller.first_name;
    door.user_last_name = caller.last_name;
    door.access_level = caller.access_level;
    door.time_limit_minutes = caller.time_limit_minutes;
    door.graphics_level = caller.graphics_level;
    door.local_mode = caller.local_mode;
    door.com_port = caller.com_port;
    door.baud_rate = caller.baud_rate;
    if (caller.names_node) door.node_number = caller.node_number;
    door.drop_file_fallback = caller.drop_file_fallback;
    door.named_charset = caller.named_charset;
    door.user_name_utf8 = caller.name_utf8;
    if (caller.names_system) {
      door.bbs_name = caller.bbs_name;
      door.sysop_first_name = caller.sysop_first_name;
      door.sysop_last_name = caller.sysop_last_name;
    }
  } else {
    upper_case_names(door.user_first_name, door.user_last_name);
  }

  if (door.node_number == 0) door.node_number = 1;
  door.ansi_colour = door.graphics_level >= 3 ? 1 : 0;

  // The time is signed, the cap unsigned: a negative time is never raised,
  // and a cap above 32767 never cuts.
  if (static_cast<std::int32_t>(door.time_limit_minutes) >
      static_cast<std::int32_t>(door.max_time_minutes))
    door.time_limit_minutes = static_cast<std::int16_t>(door.max_time_minutes);
}

// A run for the sysop's maintenance: nobody is on line.
CallerRecord logon_maint(const DropSource&) {
  CallerRecord caller;
  caller.local_mode = 1;
  caller.first_name = "SYSTEM";
  caller.last_name = "MAINT";
  caller.time_limit_minutes = 120;
  caller.graphics_level = 3;
  return caller;
}
