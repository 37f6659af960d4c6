// The sources of the caller's data, one operation per BBS type.
#pragma once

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

void show_system_info();
