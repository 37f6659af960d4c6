#include <cstdint>
#include <optional>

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

std::optional<CallerRecord> read_drop_file(std::uint8_t bbs_type, const DropSource& from) {
  if (bbs_type >= kBbsTypeCount || BBS_TYPES[bbs_type].reader == nullptr) return std::nullopt;
  return read_caller(BBS_TYPES[bbs_type].reader, from);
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
