#include <cstdint>

#include "door/door_context.h"
#include "dropfiles/drop_common.h"
#include "dropfiles/drop_readers.h"

namespace {

using DropReader = void (*)();

// By bbs_type. QBBS and RBBS write the same DORINFOx.DEF; Unassigned reads
// nothing.
constexpr DropReader kDropReaders[14] = {
    logon_maint,          // Maint
    logon_local,          // Local
    logon_sysop,          // Sysop
    read_dorinfo_def,     // Qbbs
    read_pcboard_sys_v12, // Pcboard12
    read_chain_txt,       // Wwiv
    nullptr,              // Unassigned
    read_dorinfo_def,     // Rbbs
    read_info_bbs,        // Phoenix
    read_callinfo_bbs,    // Wildcat
    read_pcboard_sys_v14, // Pcboard14
    read_door_sys,        // DoorSys
    read_sfdoors_dat,     // Spitfire
    read_jumper_dat,      // TwoAm
};

}  // namespace

void read_drop_file() {
  // A port the control file named never survives: the drop file says which
  // line the caller is on, or there is none.
  door.baud_rate = 0;
  door.com_port = 0;

  if (door.bbs_type < 14 && kDropReaders[door.bbs_type] != nullptr) kDropReaders[door.bbs_type]();

  door.user_first_name = upper_copy(door.user_first_name);
  door.user_last_name = upper_copy(door.user_last_name);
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
