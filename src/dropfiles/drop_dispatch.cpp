#include <cstdint>

#include "door/door_context.h"
#include "door/door_text.h"
#include "dropfiles/drop_readers.h"

// QBBS and RBBS write the same DORINFOx.DEF; QUICK chooses RBBS's row, and
// only /S reaches QBBS's. Unassigned reads nothing.
constexpr BbsTypeRow BBS_TYPES[kBbsTypeCount] = {
    {BbsType::Maint, {}, "Maint", "n/a", logon_maint},
    {BbsType::Local, {"LOCAL"}, "Local", "n/a", logon_local},
    {BbsType::Sysop, {"SYSOP"}, "Sysop", "n/a", logon_sysop},
    {BbsType::Qbbs, {}, "QBBS", "DORINFOx.DEF", read_dorinfo_def},
    {BbsType::Pcboard12, {"PCB12"}, "PCBoard 12", "PCBOARD.SYS", read_pcboard_sys_v12},
    {BbsType::Wwiv, {"WWIV"}, "WWIV", "CHAIN.TXT", read_chain_txt},
    {BbsType::Unassigned, {}, "n/a", "", nullptr},
    {BbsType::Rbbs, {"RBBS", "QUICK"}, "RBBS 16+", "DORINFOx.DEF", read_dorinfo_def},
    {BbsType::Phoenix, {"PHOENIX"}, "Phoenix", "INFO.BBS", read_info_bbs},
    {BbsType::Wildcat, {"WILDCAT"}, "Wildcat", "CALLINFO.BBS", read_callinfo_bbs},
    {BbsType::Pcboard14, {"PCB14"}, "PCBoard 14", "PCBOARD.SYS", read_pcboard_sys_v14},
    {BbsType::DoorSys, {"DOORSYS"}, "DOORSYS", "DOOR.SYS", read_door_sys},
    {BbsType::Spitfire, {"SPITFIRE"}, "Spitfire", "SFDOORS.DAT", read_sfdoors_dat},
    {BbsType::TwoAm, {"2AM"}, "2am-bbs", "JUMPER.DAT", read_jumper_dat},
    {BbsType::Door32, {"DOOR32"}, "DOOR32", "DOOR32.SYS", read_door32_sys},
};

namespace {
// A row left out, or two in the wrong order, would read another type's file
// or nothing at all: every row must sit at its own type's index.
constexpr bool rows_in_type_order() {
  for (std::size_t i = 0; i < kBbsTypeCount; ++i)
    if (static_cast<std::size_t>(BBS_TYPES[i].type) != i) return false;
  return true;
}
static_assert(rows_in_type_order(), "BBS_TYPES needs one row per BbsType, in the enum's order");
}  // namespace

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
