// Door start-up: everything between the program's start and the first page.
#pragma once

#include <string_view>

void door_start(std::string_view control_file_name);
// The control file and the command line read into door, over what it held.
void load_control_file(std::string_view name);
// The drop file of door's BBS type read into door, the port the control
// file named cleared first, and the rules every reader shares applied.
void load_drop_file();
void show_kit_title();
