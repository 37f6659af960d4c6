#include <cstdint>

#include "door/door_context.h"
#include "door/door_text.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"
#include "platform/pc/console.h"
#include "platform/pc/pc.h"

namespace {

// Code page 437 box drawing: 218 191 192 217 corners, 196 across, 179 down.
constexpr char kBoxTop[] =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr char kBoxBottom[] =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";
constexpr char kLocalMiddle[] = "\xB3          Local Logon          \xB3";
constexpr char kSysopMiddle[] = "\xB3        Sysop Fast Logon       \xB3";

void show_box(const char* middle) {
  con_write_line("");
  con_write_line(kBoxTop);
  con_write_line(middle);
  con_write_line(kBoxBottom);
  con_write_line("");
}

// A BBS running the door by hand gives the node as a bare first word.
void take_node_from_first_word() {
  auto n = static_cast<std::int16_t>(door_number(pc().process->arg(1)));
  if (n > 0) door.node_number = static_cast<std::uint8_t>(n);
}

void grant_console_caller() {
  door.graphics_level = 3;
  door.time_limit_minutes = 120;
  door.access_level = 255;
}

}  // namespace

void logon_local() {
  take_node_from_first_word();
  door.local_mode = 1;
  show_box(kLocalMiddle);

  Text prompt = "Please enter your name below (or leave blank for ";
  prompt += sysop_full_name();
  prompt += "):";
  con_write_line(prompt);
  con_write(">");

  Text typed;
  con_read_line(typed);
  if (typed.empty()) {
    door.user_first_name = upper_copy(door.sysop_first_name);
    door.user_last_name = upper_copy(door.sysop_last_name);
  } else {
    // All words after the first run together into the last name.
    split_run_together(upper_copy(typed), door.user_first_name, door.user_last_name);
    if (door.user_last_name.empty()) {
      con_write_line("Please enter your last name:");
      con_write(">");
      con_read_line(typed);
      door.user_last_name = upper_copy(typed);
    }
  }
  grant_console_caller();
}

void logon_sysop() {
  door.user_first_name = upper_copy(door.sysop_first_name);
  door.user_last_name = upper_copy(door.sysop_last_name);
  show_box(kSysopMiddle);

  Text line = "Assuming user name of : ";
  line += door.user_first_name;
  line += ' ';
  line += door.user_last_name;
  con_write_line(line);

  grant_console_caller();
  door.local_mode = 1;
}
