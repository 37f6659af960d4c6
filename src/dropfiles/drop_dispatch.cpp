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

void read_drop_file() {
  // A port the control file named never survives: the drop file says which
  // line the caller is on, or there is none.
  door.baud_rate = 0;
  door.com_port = 0;

  if (door.bbs_type < kBbsTypeCount && BBS_TYPES[door.bbs_type].reader != nullptr)
    BBS_TYPES[door.bbs_type].reader();

  // The names go to the log, counter.dat and the console: none of the
  // BBS's bytes may act on the sysop's terminal there.
  door.user_first_name = printable_copy(upper_copy(door.user_first_name));
  door.user_last_name = printable_copy(upper_copy(door.user_last_name));
  door.sysop_first_name = printable_copy(door.sysop_first_name);
  door.sysop_last_name = printable_copy(door.sysop_last_name);
  door.bbs_name = printable_copy(door.bbs_name);
  if (door.node_number == 0) door.node_number = 1;
  door.ansi_colour = door.graphics_level >= 3 ? 1 : 0;

  // The time is signed, the cap unsigned: a negative time is never raised,
  // and a cap above 32767 never cuts.
  if (static_cast<std::int32_t>(door.time_limit_minutes) >
      static_cast<std::int32_t>(door.max_time_minutes))
    door.time_limit_minutes = static_cast<std::int16_t>(door.max_time_minutes);
}

void logon_maint() {
  door.local_mode = 1;
  door.user_first_name = "SYSTEM";
  door.user_last_name = "MAINT";
  door.time_limit_minutes = 120;
  door.graphics_level = 3;
}
