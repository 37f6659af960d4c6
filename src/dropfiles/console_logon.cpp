/*
 * Builds the caller's record for someone at the door's own console, without reading a drop file.
 * Both logons start from the same fixed record; one asks for a name and falls back to the sysop's,
 * the other takes the sysop's at once. Neither touches door: read_caller upper-cases the names
 * afterwards and read_drop_file copies the fields.
 */
#include <cstdint>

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
// The label fills 31 columns between the bars. The space after \xB3 also ends the escape; a hex
// digit there would be taken into it.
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
void take_node_from_first_word(CallerRecord& caller) {
  // A word that is no number gives 0 and leaves names_node false, so /N's node stands. 40000 wraps
  // to -25536 in 16 bits and is refused too.
  auto n = static_cast<std::int16_t>(door_number(pc().process->arg(1)));
  if (n <= 0) return;
  caller.names_node = true;
  caller.node_number = static_cast<std::uint8_t>(n);
}

// The caller at the console is the sysop or stands in for one.
CallerRecord console_caller() {
  CallerRecord caller;
  caller.graphics_level = 3;
  caller.time_limit_minutes = 120;
  caller.access_level = 255;
  caller.local_mode = 1;
  return caller;
}

}  // namespace

CallerRecord logon_local(const DropSource& from) {
  CallerRecord caller = console_caller();
  take_node_from_first_word(caller);
  show_box(kLocalMiddle);

  Text prompt = "Please enter your name below (or leave blank for ";
  prompt += from.sysop_first_name;
  prompt += ' ';
  prompt += from.sysop_last_name;
  prompt += "):";
  con_write_line(prompt);
  con_write(">");

  Text typed;
  con_read_line(typed);
  if (typed.empty()) {
    caller.first_name = from.sysop_first_name;
    caller.last_name = from.sysop_last_name;
  } else {
    // All words after the first run together into the last name.
    split_run_together(typed, caller.first_name, caller.last_name);
    // "Ann" alone gets here with no last name; a blank answer to this second question is accepted.
    if (caller.last_name.empty()) {
      con_write_line("Please enter your last name:");
      con_write(">");
      con_read_line(typed);
      caller.last_name = typed;
    }
  }
  return caller;
}

CallerRecord logon_sysop(const DropSource& from) {
  CallerRecord caller = console_caller();
  caller.first_name = from.sysop_first_name;
  caller.last_name = from.sysop_last_name;
  show_box(kSysopMiddle);

  Text line = "Assuming user name of : ";
  // Capitals for display only; the record keeps its spelling until read_caller.
  line += upper_copy(caller.first_name);
  line += ' ';
  line += upper_copy(caller.last_name);
  con_write_line(line);
  return caller;
}
