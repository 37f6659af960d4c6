// The sources of the caller's data: one row per BBS type with its display
// names and the operation that reads its drop file (or logs on at the
// console).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/pc/text.h"

// The BBS types by the numbers the door has always given them (bbs_type);
// a new one goes before Count.
enum class BbsType : std::uint8_t {
  Maint = 0,
  Local = 1,
  Sysop = 2,
  Qbbs = 3,
  Pcboard12 = 4,
  Wwiv = 5,
  Unassigned = 6,
  Rbbs = 7,
  Phoenix = 8,
  Wildcat = 9,
  Pcboard14 = 10,
  DoorSys = 11,
  Spitfire = 12,
  TwoAm = 13,
  Door32 = 14,
  Count,  // one past the last type: the size of every table indexed by type
};
constexpr std::size_t kBbsTypeCount = static_cast<std::size_t>(BbsType::Count);

// What a reader needs besides its file: where the drop files lie and the
// settings that change how a file is read or what a console logon shows.
struct DropSource {
  Text drop_path;                // /P's directory with a backslash after it
  std::uint8_t node_number = 1;  // /N's: DORINFOx.DEF is named after it
  std::uint8_t color1_mode = 0;  // COLOR1: DORINFOx.DEF's graphics code counts one higher
  CountedText<30> sysop_first_name;
  CountedText<30> sysop_last_name;
};

// What a reader found about the caller, on the call record's scales
// (door/door_context.h). It starts empty: a field the file does not stand
// for stays 0, so nothing of the control file's defaults passes for the
// caller's. read_caller upper-cases the names and makes every text
// printable; start-up copies the record into door.
struct CallerRecord {
  CountedText<30> first_name;  // as the file has them
  CountedText<30> last_name;
  std::uint16_t access_level = 0;
  std::int16_t time_limit_minutes = 0;
  std::uint8_t graphics_level = 0;
  std::uint8_t local_mode = 0;
  std::uint8_t com_port = 0;
  std::uint32_t baud_rate = 0;
  bool names_node = false;  // false: the file names no node, /N's stands
  std::uint8_t node_number = 0;
  std::uint8_t drop_file_fallback = 0;  // 1: DORINFO1.DEF read for a node without its own
  // A file that names the system too (CHAIN.TXT) replaces the control
  // file's BBS name and sysop with its own, empty ones included.
  bool names_system = false;
  CountedText<70> bbs_name;
  CountedText<30> sysop_first_name;
  CountedText<30> sysop_last_name;
};

using DropReader = CallerRecord (*)(const DropSource& from);

struct BbsTypeRow {
  BbsType type;  // the row's own index, checked as the table is built
  // The control file's BBSTYPE words that choose it; none: only the command
  // line's /M, /L or /S reaches it, or nothing does.
  std::string_view words[2];
  std::string_view software_name;   // shown on the system information screen
  std::string_view drop_file_name;  // likewise; "x" stands for the node digit
  DropReader reader;                // nullptr: nothing is read
};

// The drop file of the control file's BBS type, read through read_caller;
// nothing for a type that reads none. Start-up puts the record into door,
// where the rules every reader shares apply (door/door_context.h).
std::optional<CallerRecord> read_drop_file(std::uint8_t bbs_type, const DropSource& from);
// The reader run, its names upper-cased and every text it found made
// printable (door/door_text.h): the record as the door keeps it.
CallerRecord read_caller(DropReader reader, const DropSource& from);

CallerRecord logon_maint(const DropSource& from);
CallerRecord logon_local(const DropSource& from);
CallerRecord logon_sysop(const DropSource& from);
CallerRecord read_dorinfo_def(const DropSource& from);
CallerRecord read_pcboard_sys_v12(const DropSource& from);
CallerRecord read_pcboard_sys_v14(const DropSource& from);
CallerRecord read_chain_txt(const DropSource& from);
CallerRecord read_callinfo_bbs(const DropSource& from);
CallerRecord read_door_sys(const DropSource& from);
CallerRecord read_info_bbs(const DropSource& from);
CallerRecord read_sfdoors_dat(const DropSource& from);
CallerRecord read_jumper_dat(const DropSource& from);
CallerRecord read_door32_sys(const DropSource& from);

// Indexed by bbs_type: one row for every BbsType, in the enum's order.
// QBBS and RBBS write the same DORINFOx.DEF; QUICK chooses RBBS's row, and
// only /S reaches QBBS's. Unassigned reads nothing.
inline constexpr BbsTypeRow BBS_TYPES[kBbsTypeCount] = {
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

// A row left out, or two in the wrong order, would read another type's file
// or nothing at all: every row must sit at its own type's index.
constexpr bool bbs_types_in_type_order() {
  for (std::size_t i = 0; i < kBbsTypeCount; ++i)
    if (static_cast<std::size_t>(BBS_TYPES[i].type) != i) return false;
  return true;
}
static_assert(bbs_types_in_type_order(),
              "BBS_TYPES needs one row per BbsType, in the enum's order");
