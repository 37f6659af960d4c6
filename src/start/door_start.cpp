#include "start/door_start.h"

#include "comm/port.h"
#include "config/control_file.h"
#include "door/caller_line.h"
#include "door/caller_terminal.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/door_input.h"
#include "door/door_output.h"
#include "door/exit_status.h"
#include "door/local_colour.h"
#include "dropfiles/drop_readers.h"
#include "platform/pc/bios.h"
#include "platform/pc/console.h"
#include "platform/pc/pc.h"
#include "platform/pc/runtime.h"
#include "platform/pc/text_screen.h"
#include "start/system_info.h"
#include "sysop/hot_keys.h"

namespace {

void set_text_window_above_status() {
  console().set_window(1, 1, TextScreen::kCols, door.screen_rows - 1);
}

void take_control_settings(const ControlSettings& s) {
  door.max_time_minutes = s.max_time_minutes;
  door.quiet_mode = s.quiet_mode;
  door.local_colour = s.local_colour;
  door.sysop_first_name = s.sysop_first_name;
  door.sysop_last_name = s.sysop_last_name;
  door.bbs_name = s.bbs_name;
  door.bbs_type = s.bbs_type;
  door.com_port = s.com_port;
  door.status_fore = s.status_fore;
  door.status_back = s.status_back;
  door.status_line_enabled = s.status_line_enabled;
  door.color1_mode = s.color1_mode;
  door.tall_screen = s.tall_screen;
  door.use_fossil = s.use_fossil;
  door.drop_path = s.options.drop_path;
  if (s.options.node_number) door.node_number = *s.options.node_number;
  door.node_option = s.options.node_number.has_value() ? 1 : 0;
}

DropSource drop_source() {
  DropSource from;
  from.drop_path = door.drop_path;
  from.node_number = door.node_number;
  from.node_option = door.node_option != 0;
  from.color1_mode = door.color1_mode;
  from.sysop_first_name = door.sysop_first_name;
  from.sysop_last_name = door.sysop_last_name;
  return from;
}

void take_caller(const CallerRecord& caller) {
  door.user_first_name = caller.first_name;
  door.user_last_name = caller.last_name;
  door.access_level = caller.access_level;
  door.time_limit_minutes = caller.time_limit_minutes;
  door.graphics_level = caller.graphics_level;
  door.local_mode = caller.local_mode;
  door.com_port = caller.com_port;
  door.baud_rate = caller.baud_rate;
  if (caller.names_node) door.node_number = caller.node_number;
  door.drop_file_fallback = caller.drop_file_fallback;
  door.named_charset = caller.named_charset;
  door.user_name_utf8 = caller.name_utf8;
  if (caller.names_system) {
    door.bbs_name = caller.bbs_name;
    door.sysop_first_name = caller.sysop_first_name;
    door.sysop_last_name = caller.sysop_last_name;
  }
}

// A caller who keeps sending is not waited out.
constexpr unsigned kMostTypedAhead = 4096;

// The carrier first: the internal driver's ring is filled when the UART is
// next looked at.
bool caller_byte_waiting() { return !door.local_mode && has_carrier() && input_waiting(); }

// What the caller's line and the console hold when the door comes to its
// first screen was typed for the BBS (the Enter of its menu choice, a key
// pressed at the console between two calls): it is let go, once.
void discard_typed_ahead() {
  unsigned taken = 0;
  for (;;) {
    std::uint8_t ch;
    while (taken < kMostTypedAhead && caller_byte_waiting()) {
      receive_byte(ch);
      ++taken;
    }
    // One key test: the console's keys come in, and so do the caller's
    // bytes that the line had not handed over yet.
    bool key = con_key_pressed();
    if (key) {
      con_read_key();
      ++taken;
    }
    if (taken >= kMostTypedAhead || (!key && !caller_byte_waiting())) break;
  }
}

bool help_requested() {
  Text first = pc().process->arg(1);
  return first == "?" || first == "/?";
}

// A key that nobody can type would be waited for for ever. With no console
// to type at, a run that has no caller's line either (or waits at the
// console alone) stops before it waits and says why; the words reach
// standard error, there being no console. what_waits ends the reason.
void stop_when_nobody_can_type(std::string_view what_waits) {
  if (pc().keyboard->attached()) return;
  Text message = "Nobody can type: no console (TINDREL_CONSOLE";
  Text value;
  if (pc().process->get_env("TINDREL_CONSOLE", value) && !value.empty()) {
    message += "=";
    message += value;
  } else {
    message += " unset, no console on standard input";
  }
  message += ") ";
  message += what_waits;
  con_write_line(message);
  note_stop_message(message);
  halt(kExitNobodyCanType);
}

// A run without a caller's line, in the sysop's words.
std::string_view no_line_reason() {
  switch (static_cast<BbsType>(door.bbs_type)) {
    case BbsType::Local: return "and no caller's line (the Local Logon)";
    case BbsType::Sysop: return "and no caller's line (the Sysop Fast Logon)";
    case BbsType::Maint: return "and no caller's line (the maintenance run)";
    default: return "and no caller's line (the drop file says the call is local)";
  }
}

}  // namespace

void show_kit_title() {
  door_write_line("");
  door_write_line("ANSI-BBS door routines, version 5.00 of 8-20-90");
  door_write_line("tindrel paging door for Linux BBS systems");
  door_write_line("");
}

void load_control_file(std::string_view name) { take_control_settings(read_control_file(name)); }

void load_drop_file() {
  // A port the control file named never survives: the drop file says which
  // line the caller is on, or there is none.
  door.baud_rate = 0;
  door.com_port = 0;
  if (std::optional<CallerRecord> caller = read_drop_file(door.bbs_type, drop_source()))
    take_caller(*caller);
  apply_caller_rules();
}

void door_start(std::string_view control_file_name) {
  TextScreen& con = console();
  door.saved_video_mode = console_text_mode();
  door.screen_rows = 25;
  con.clear_window();
  set_text_window_above_status();
  con.clear_window();

  door.node_number = 1;
  door.pending_key = 0;
  door.stacked_input.clear();
  door.port_close_at_exit = 0;

  door.saved_exit_proc = exit_proc;
  exit_proc = door_exit_procedure;

  door.status_redraw = 1;
  install_hot_keys(show_system_info);
  set_page_pause(more_prompt);
  load_control_file(control_file_name);
  read_caller_terminal_settings();

  door.screen_rows = 25;
  if (door.tall_screen) {
    set_console_text_mode(kModeCo80 | kFont8x8);
    door.screen_rows = static_cast<std::uint8_t>(con.rows());
  }
  con.set_window(1, 1, TextScreen::kCols, door.screen_rows);
  con.clear_window();
  set_text_window_above_status();

  set_local_fore(7);
  set_local_back(0);
  door.default_fore = 7;
  door.default_back = 0;

  if (help_requested()) {
    stop_when_nobody_can_type("for the help screen");
    show_hot_key_help();
    halt(0);
  }

  DateTime now = pc().clock->now();
  door.start_hour = static_cast<std::uint16_t>(now.hour);
  door.start_minute = static_cast<std::uint16_t>(now.minute);
  door.start_second = static_cast<std::uint16_t>(now.second);

  // The Local Logon asks the caller's name at the console: no console, and
  // it is stopped before it asks.
  if (door.bbs_type == static_cast<std::uint8_t>(BbsType::Local))
    stop_when_nobody_can_type(no_line_reason());
  load_drop_file();
  pc().process->console_serves_node(door.node_number);
  if (door.local_mode) stop_when_nobody_can_type(no_line_reason());
  show_system_info();

  if (!door.local_mode) {
    open_caller_line();
    tell_caller_charset();
  }
  // Once the terminal's answer is taken, and before the start colours: the
  // key test in here sends what is queued, and colours sent alone would
  // hold the title back until the caller's end acknowledged them.
  discard_typed_ahead();

  door.current_fore = static_cast<std::uint8_t>(door.default_fore);
  door.current_back = static_cast<std::uint8_t>(door.default_back);
  set_fore_colour(door.default_fore);
  set_back_colour(door.default_back);

  door.lines_since_input = 1;
  door.time_adjust_minutes = 0;
  show_kit_title();
  // A caller who left during the question or the information screen has
  // paged nobody: the call ends before the page is counted or logged.
  if (!door.local_mode && !has_carrier()) end_call_without_carrier();
}
