// The sources of the caller's data: one row per BBS type with its display
// names and the operation that reads its drop file (or logs on at the
// console).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

using DropReader = void (*)();

struct BbsTypeRow {
  BbsType type;  // the row's own index, checked as the table is built
  // The control file's BBSTYPE words that choose it; none: only the command
  // line's /M, /L or /S reaches it, or nothing does.
  std::string_view words[2];
  std::string_view software_name;   // shown on the system information screen
  std::string_view drop_file_name;  // likewise; "x" stands for the node digit
  DropReader reader;                // nullptr: nothing is read
};

// Indexed by bbs_type: one row for every BbsType, in the enum's order.
extern const BbsTypeRow BBS_TYPES[kBbsTypeCount];

// Reads the drop file of the control file's BBS type and applies the rules
// every reader shares (upper-cased names, node 1 at least, ANSI from the
// graphics level, the time capped by MAXTIME).
void read_drop_file();

void logon_maint();
void logon_local();
void logon_sysop();
void read_dorinfo_def();
void read_pcboard_sys_v12();
void read_pcboard_sys_v14();
void read_chain_txt();
void read_callinfo_bbs();
void read_door_sys();
void read_info_bbs();
void read_sfdoors_dat();
void read_jumper_dat();
void read_door32_sys();
