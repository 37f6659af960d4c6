// The control file: the installer's keyword lines that tune the door layer.
//
// A line is words separated by spaces (a tab is part of a word); a line whose
// first or second character is ";" is a comment. The first word is the
// keyword, the second the value word, both upper-cased; the text value of the
// name keywords is the rest of the line with its case and inner spaces kept.
#pragma once

#include <cstdint>
#include <string_view>

#include "config/command_line.h"
#include "dropfiles/drop_readers.h"
#include "platform/pc/text.h"

// What the control file and the command line set, on the call record's
// scales (door/door_context.h), each field starting at its default;
// start-up puts it into door.
struct ControlSettings {
  std::uint16_t max_time_minutes = 999;  // MAXTIME
  std::uint8_t quiet_mode = 0;           // QUIET
  std::uint8_t local_colour = 1;         // COLOR, MONO
  CountedText<30> sysop_first_name = "ZENTO";
  CountedText<30> sysop_last_name = "MARLU";
  CountedText<70> bbs_name = "The Not-Yet-Named bbs";
  std::uint8_t bbs_type = static_cast<std::uint8_t>(BbsType::Local);  // or the logon option's
  std::uint8_t com_port = 1;                                          // FORCECOM, COMPORT
  std::uint8_t status_fore = 0, status_back = 7;
  std::uint8_t status_line_enabled = 1;  // STATUS
  std::uint8_t color1_mode = 0;          // COLOR1
  std::uint8_t tall_screen = 0;          // 43LINE
  std::uint8_t use_fossil = 1;           // 0 after INTERNAL
  CommandLine options;                   // read after the file
};

// Defaults, then the file named (exactly that name), then the command line,
// whose logon option replaces BBSTYPE. A missing file and a BBSTYPE or STATUS
// value that is not allowed stop the door through halt_with_error.
ControlSettings read_control_file(std::string_view name);

// The n-th word (1 to 3) of the line, upper-cased; empty when there is none.
Text line_word(std::string_view line, int n);
// Everything after the first word and the spaces behind it, trailing spaces
// removed, case unchanged.
Text line_rest(std::string_view line);
// 0 for an empty, blank or comment line; otherwise how many of the first
// three words are there.
int count_line_words(std::string_view line);
