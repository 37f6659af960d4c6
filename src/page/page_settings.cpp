#include "page/page_settings.h"

#include "door/door_context.h"
#include "door/door_input.h"
#include "door/door_output.h"
#include "door/door_text.h"
#include "door/exit_status.h"
#include "platform/pc/console.h"
#include "platform/pc/dos_file.h"
#include "platform/pc/runtime.h"

PageSettings page_settings;

namespace {

constexpr std::string_view kSettingsFile = "tindrel.cfg";

// Light red, blinking on the console: the sysop must not miss it.
constexpr std::uint16_t kAlarmColour = 140;

constexpr std::string_view kBadSettings = "ERROR! tindrel.cfg bad or missing";

// The report, and after a key the stop. why, when the file was there but
// damaged, names the line for the sysop: on the console under the report,
// and in the last words.
[[noreturn]] void report_bad_settings(std::string_view why) {
  set_fore_colour(kAlarmColour);
  door_write_line(kBadSettings);
  Text inform = "Inform ";
  inform += sysop_full_name();
  inform += " at once";
  door_write(inform);
  Text last_words = kBadSettings;
  if (!why.empty()) {
    con_write_line("");
    con_write(why);
    last_words += ": ";
    last_words += why;
  }
  door_read_key();
  set_fore_colour(7);
  note_stop_message(last_words);
  halt(kExitBadConfiguration);
}

// Where the file was looked for and why it could not be read; one that is
// not there at all comes with the examples.
[[noreturn]] void report_unreadable_settings(const FileFault& fault) {
  Text why = fault.detail;
  if (fault.missing) why += "; `tindrel --init DIR` copies the example's";
  report_bad_settings(why);
}

// Every line up to the chat command must be there, and every number line
// must hold a number: a file cut short would page with a limit of 0 and
// empty texts, refusing every caller without a word.
struct SettingsLines {
  TextReader in;

  [[noreturn]] void ends_before(std::string_view what) {
    Text why = "it ends before ";
    why += line_named(in.line_number() + 1, what);
    report_bad_settings(why);
  }

  void text(Text& out, std::string_view what) {
    if (in.at_end()) ends_before(what);
    in.read_line(out);
  }

  std::int16_t number(std::string_view what) {
    long value = 0;
    switch (in.read_number_line(value)) {
      case TextReader::NumberRead::Number: return static_cast<std::int16_t>(value);
      case TextReader::NumberRead::Missing: ends_before(what);
      case TextReader::NumberRead::NotANumber: break;
    }
    Text why = line_named(in.line_number(), what);
    why += " is not a number";
    report_bad_settings(why);
  }

  // A switch is the first character of its line; an empty line gives the
  // carriage return that ended it, which is neither 'N' nor 'Y'.
  char switch_char(std::string_view what) {
    Text line;
    text(line, what);
    return line.empty() ? '\r' : line[0];
  }
};

}  // namespace

void read_page_settings() {
  SettingsLines f;
  if (!f.in.open(kSettingsFile)) report_unreadable_settings(f.in.failure());

  PageSettings s;
  f.text(s.player_path, "the sound player");
  s.sound_count = f.number("the number of sound files");
  // Names past the tenth are read and dropped, so that the fields after the
  // list still come from the lines the sysop meant for them.
  for (int i = 0; i < s.sound_count; ++i) {
    CountedText<20> what = "sound file ";
    what += int_text(static_cast<unsigned>(i + 1));
    Text name;
    f.text(name, what);
    if (i < kMaxSoundFiles) s.sound_files[i] = name;
  }
  s.max_pages = f.number("the page limit");
  f.text(s.too_many_message, "the too-many-pages message");
  f.text(s.heading_message, "the heading");
  f.text(s.paging_message, "the paging message");
  s.label_user_colour = f.number("the user label's colour");
  s.user_name_colour = f.number("the user name's colour");
  s.label_reason_colour = f.number("the reason label's colour");
  s.reason_colour = f.number("the reason's colour");
  f.text(s.not_available_message, "the not-available message");
  f.text(s.press_key_message, "the press-a-key message");
  s.log_switch = f.switch_char("the log switch");
  s.hours_switch = f.switch_char("the hours switch");
  s.hours_from = f.number("the first paging hour");
  s.hours_until = f.number("the last paging hour");
  f.text(s.closed_hours_message, "the closed-hours message");
  f.text(s.chat_command, "the chat command");
  f.in.close();

  page_settings = s;
}
