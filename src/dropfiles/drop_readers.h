// The sources of the caller's data: one row per BBS type with its display
// names and the operation that reads its drop file (or logs on at the
// console).
#pragma once

#include "platform/pc/text.h"

using DropReader = void (*)();

struct BbsTypeRow {
  CountedText<15> software_name;   // shown on the system information screen
  CountedText<15> drop_file_name;  // likewise; "x" stands for the node digit
  DropReader reader;               // nullptr: nothing is read
};

// By bbs_type.
constexpr int kBbsTypeCount = 15;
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

void show_system_info();
