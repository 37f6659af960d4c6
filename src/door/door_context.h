// The one record of the current call.
//
// Filled during door_start: its own start values, the control-file defaults
// and keywords, the start time, the drop file, and the finishing touches.
// Every part of the door reads its fields directly; there is one instance,
// door, for the whole run. Only door/'s units and operations write it, and
// start-up (start/door_start.h), which puts in the records that the control
// file's, the command line's and the drop file's readers return.
#pragma once

#include <cstdint>

#include "platform/pc/runtime.h"
#include "platform/pc/text.h"

struct DoorContext {
  // Caller and system. Names are as the drop file or the console logon gave
  // them; read_caller (dropfiles/drop_readers.h) upper-cases the caller's
  // after every reader and makes each name a reader found printable
  // (door/door_text.h). Readers split a one-line name at its first space or
  // run the later words together (dropfiles/drop_lines.h) as their BBS
  // writes it, and take the real name over an alias where the file holds
  // both.
  CountedText<30> user_first_name;
  CountedText<30> user_last_name;
  CountedText<30> sysop_first_name;
  CountedText<30> sysop_last_name;
  CountedText<70> bbs_name;
  std::uint8_t bbs_type = 1;  // a BbsType (dropfiles/drop_readers.h); past the table: no reader
  Text drop_path;  // /P's directory with a backslash after it; empty: the current directory
  std::uint8_t drop_file_fallback = 0;  // 1: DORINFO1.DEF read, the node having none of its own
  std::uint16_t access_level = 0;       // the caller's security level, as the BBS counts it
  std::int16_t time_limit_minutes = 0;  // minutes the caller has left; may be negative
  std::uint16_t max_time_minutes = 0;   // MAXTIME: the most minutes any caller gets
  std::uint8_t node_number = 1;         // 1 and up after the reader (0 becomes 1)
  std::uint8_t node_option = 0;  // 1: /N named the node, which BBSDEV.DRP's then leaves alone
  // The graphics scale every reader writes: 1 plain text, 2 the PC's
  // extended characters without ANSI, 3 (or more) ANSI. A reader whose file
  // has only a yes or no writes 1 or 3; ansi_colour follows it, on from 3.
  std::uint8_t graphics_level = 0;
  std::uint8_t ansi_colour = 0;  // 1: colours and cursor moves go to the caller as ANSI
  std::uint8_t color1_mode = 0;  // COLOR1: DORINFOx.DEF's graphics code counts one higher
  std::uint8_t local_mode = 0;   // 1: no caller's line; output goes to the console only
  std::uint8_t com_port = 0;     // the caller's COM port, 1-4; 0 none
  std::uint32_t baud_rate = 0;   // the caller's line speed in bits per second, whole; 0 unknown
  std::uint8_t use_fossil = 1;   // 1 the FOSSIL driver, 0 INTERNAL, the door's own UART driver

  // Screen and output.
  std::uint8_t screen_rows = 25;
  std::uint8_t tall_screen = 0;
  std::uint16_t saved_video_mode = 3;
  std::uint8_t status_fore = 0, status_back = 7;
  std::uint8_t status_line_enabled = 1;
  std::uint8_t status_redraw = 1;
  Text door_name = "Your Door Name";
  std::uint8_t local_colour = 1;
  std::uint8_t quiet_mode = 0;
  std::uint8_t current_fore = 7, current_back = 0;
  std::uint16_t default_fore = 7, default_back = 0;
  std::uint16_t local_fore = 7, local_back = 0;
  std::uint16_t lines_since_input = 1;
  // The caller's terminal (door/caller_terminal.h): UTF-8 instead of code
  // page 437, and a clear that ESC [2J does after the form feed.
  std::uint8_t caller_utf8 = 0;
  std::uint8_t caller_ansi_clear = 1;
  // The character set the drop file named for the caller's terminal
  // (BBSDEV.DRP's encoding): 0 none, 1 code page 437, 2 UTF-8. A named one
  // is not asked, and takes the place of auto.
  std::uint8_t named_charset = 0;
  // The caller's name as a UTF-8 drop file wrote it (BBSDEV.DRP's alias),
  // printable, for the page's programs; empty: the name is the code page's.
  CountedText<90> user_name_utf8;
  // The terminal was asked where its cursor is and has not answered yet:
  // until this millisecond of the day its answer is still awaited at a key
  // wait (door/door_input.h); -1 when none is.
  std::int32_t late_answer_until_ms = -1;

  // Input.
  std::uint8_t pending_key = 0;
  Text stacked_input;
  std::uint8_t last_key_remote = 0;

  // Time and exit.
  std::uint16_t start_hour = 0, start_minute = 0, start_second = 0;
  std::int16_t time_adjust_minutes = 0;
  ExitProc saved_exit_proc = nullptr;
  std::uint8_t port_close_at_exit = 0;
};

extern DoorContext door;

// The sysop's name as the door shows it: first name, a space, last name.
Text sysop_full_name();

// The rules the record keeps once the drop file is in, whatever read it:
// the caller's names upper-cased, node 1 at least, ANSI colour on from
// graphics level 3, the time capped by MAXTIME.
void apply_caller_rules();

// While one lives, the record is a local call with no status line: a look
// at the set-up reads as a page would, a report's key wait is answered at
// once and nothing is drawn. The record is as it was again when it goes.
class LocalLook {
 public:
  LocalLook();
  ~LocalLook();
  LocalLook(const LocalLook&) = delete;
  LocalLook& operator=(const LocalLook&) = delete;

 private:
  std::uint8_t local_mode_, status_line_enabled_;
};
