#include "page/page_settings.h"

#include "door/door_context.h"
#include "door/door_input.h"
#include "door/door_output.h"
#include "door/exit_status.h"
#include "platform/pc/dos_file.h"
#include "platform/pc/runtime.h"

PageSettings page_settings;

namespace {

constexpr std::string_view kSettingsFile = "tindrel.cfg";

// Light red, blinking on the console: the sysop must not miss it.
constexpr std::uint16_t kAlarmColour = 140;

std::int16_t read_number(TextReader& in) {
  return static_cast<std::int16_t>(in.read_number_line());
}

// A switch is the first character of its line; an empty line gives the
// carriage return that ended it, which is neither 'N' nor 'Y'.
char read_switch(TextReader& in) {
  Text line;
  in.read_line(line);
  return line.empty() ? '\r' : line[0];
}

[[noreturn]] void report_missing_settings() {
  set_fore_colour(kAlarmColour);
  door_write_line("ERROR! tindrel.cfg bad or missing");
  Text inform = "Inform ";
  inform += sysop_full_name();
  inform += " at once";
  door_write(inform);
  door_read_key();
  set_fore_colour(7);
  note_stop_message("ERROR! tindrel.cfg bad or missing");
  halt(kExitBadConfiguration);
}

}  // namespace

void read_page_settings() {
  TextReader in;
  if (!in.open(kSettingsFile)) report_missing_settings();

  PageSettings s;
  in.read_line(s.player_path);
  s.sound_count = read_number(in);
  // Names past the tenth are read and dropped, so that the fields after the
  // list still come from the lines the sysop meant for them.
  for (int i = 0; i < s.sound_count; ++i) {
    Text name;
    in.read_line(name);
    if (i < kMaxSoundFiles) s.sound_files[i] = name;
  }
  s.max_pages = read_number(in);
  in.read_line(s.too_many_message);
  in.read_line(s.heading_message);
  in.read_line(s.paging_message);
  s.label_user_colour = read_number(in);
  s.user_name_colour = read_number(in);
  s.label_reason_colour = read_number(in);
  s.reason_colour = read_number(in);
  in.read_line(s.not_available_message);
  in.read_line(s.press_key_message);
  s.log_switch = read_switch(in);
  s.hours_switch = read_switch(in);
  s.hours_from = read_number(in);
  s.hours_until = read_number(in);
  in.read_line(s.closed_hours_message);
  in.read_line(s.chat_command);
  in.close();

  page_settings = s;
}
