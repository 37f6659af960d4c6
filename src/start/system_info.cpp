#include "start/system_info.h"

#include <cstdint>

#include "door/door_context.h"
#include "door/door_text.h"
#include "dropfiles/drop_readers.h"
#include "platform/pc/console.h"
#include "platform/pc/pc.h"

namespace {

constexpr char kBoxTop[] =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr char kBoxMiddle[] = "\xB3 Current System Information \xB3";
constexpr char kBoxBottom[] =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";

void show_row(std::string_view label, std::string_view value) {
  Text row = label;
  row += value;
  con_write_line(row);
}

// The "x" of DORINFOx.DEF stands for the node, as one character: 48 + node
// is the digit for nodes 0 to 9 and runs on past "9" (node 12 gives "<").
// When the node had no file of its own and DORINFO1.DEF was read, that is
// the file shown.
Text drop_file_display_name(std::string_view name) {
  char x = door.drop_file_fallback ? '1' : static_cast<char>(48 + door.node_number);
  Text shown = name;
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (shown[i] == 'x') shown[i] = x;
  return shown;
}

}  // namespace

void show_system_info() {
  // A type outside the tables shows empty names.
  Text software, drop_file;
  if (door.bbs_type < kBbsTypeCount) {
    software = BBS_TYPES[door.bbs_type].software_name;
    drop_file = drop_file_display_name(BBS_TYPES[door.bbs_type].drop_file_name);
  }
  Text user = door.user_first_name;
  user += ' ';
  user += door.user_last_name;

  con_write_line("");
  con_write_line(kBoxTop);
  con_write_line(kBoxMiddle);
  con_write_line(kBoxBottom);
  con_write_line("");
  show_row("   Baud rate: ", int_text(door.baud_rate));
  show_row("       Local: ", door.local_mode != 0 ? "TRUE" : "FALSE");
  show_row("    Graphics: ", int_text(door.graphics_level));
  show_row("   Time left: ", number_text(door.time_limit_minutes));
  show_row("    Com Port: ", int_text(door.com_port));
  show_row("        User: ", user);
  show_row("Access level: ", int_text(door.access_level));
  show_row(" Node number: ", int_text(door.node_number));
  con_write_line("");
  show_row("Software....: ", software);
  show_row("Drop file...: ", drop_file);
  show_row("Drop Path...: ", door.drop_path);
  con_write_line("");

  pc().clock->pause_ms(250);
}
