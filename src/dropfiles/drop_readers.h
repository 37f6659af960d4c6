// The sources of the caller's data: one row per BBS type with its display
// names and the operation that reads its drop file (or logs on at the
// console).
#pragma once

#include <string_view>

#include "door/door_context.h"

using DropReader = void (*)();

struct BbsTypeRow {
  BbsType type;                     // the row's own index, checked as the table is built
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
