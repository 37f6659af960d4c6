// Door start-up: everything between the program's start and the first page.
#pragma once

#include <string_view>

void door_start(std::string_view control_file_name);
void show_kit_title();
