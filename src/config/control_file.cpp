#include "config/control_file.h"

#include <cstdint>

#include "config/command_line.h"
#include "door/door_context.h"
#include "door/door_text.h"
#include "door/exit_status.h"
#include "dropfiles/drop_readers.h"
#include "platform/pc/dos_file.h"
#include "platform/pc/pc.h"

namespace {

// Keyword, value word and text value are each cut to this before use.
using ControlWord = CountedText<80>;

struct ControlLine {
  ControlWord value;  // the second word, upper-cased
  ControlWord text;   // the rest of the line as written
};

std::string_view skip_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

std::string_view skip_word(std::string_view s) {
  while (!s.empty() && s.front() != ' ') s.remove_prefix(1);
  return s;
}

bool is_comment(std::string_view line) {
  return (!line.empty() && line[0] == ';') || (line.size() >= 2 && line[1] == ';');
}

// The report names the keyword and the value word as the reader saw them,
// so the sysop finds the line without guessing.
[[noreturn]] void reject_value(std::string_view keyword, const ControlLine& l) {
  Text message = "Invalid parameter: ";
  message += keyword;
  message += " \"";
  message += l.value;
  message += "\"";
  halt_with_error(message, kExitBadConfiguration);
}

void apply_bbs_type(const ControlLine& l) {
  for (const BbsTypeRow& row : BBS_TYPES)
    for (std::string_view word : row.words)
      if (!word.empty() && l.value == word) {
        door.bbs_type = static_cast<std::uint8_t>(row.type);
        return;
      }
  reject_value("BBSTYPE", l);
}

void apply_status(const ControlLine& l) {
  if (l.value == "ON")
    door.status_line_enabled = 1;
  else if (l.value == "OFF")
    door.status_line_enabled = 0;
  else
    reject_value("STATUS", l);
}

struct Keyword {
  std::string_view name;
  void (*apply)(const ControlLine&);
};

constexpr Keyword kKeywords[] = {
    {"QUIET", [](const ControlLine&) { door.quiet_mode = 1; }},
    {"FORCECOM", [](const ControlLine& l) { door.com_port = number_byte(l.value); }},
    {"COLOR", [](const ControlLine&) { door.local_colour = 1; }},
    {"MONO", [](const ControlLine&) { door.local_colour = 0; }},
    {"SYSOPFIRST", [](const ControlLine& l) { door.sysop_first_name = l.text; }},
    {"SYSOPLAST", [](const ControlLine& l) { door.sysop_last_name = l.text; }},
    {"BBSNAME", [](const ControlLine& l) { door.bbs_name = l.text; }},
    {"BBSTYPE", apply_bbs_type},
    {"STATUS", apply_status},
    {"MAXTIME", [](const ControlLine& l) { door.max_time_minutes = number_word(l.value); }},
    {"INTERNAL", [](const ControlLine&) { door.use_fossil = 0; }},
    {"STATFORE", [](const ControlLine& l) { door.status_fore = number_byte(l.value); }},
    {"STATBACK", [](const ControlLine& l) { door.status_back = number_byte(l.value); }},
    {"COLOR1", [](const ControlLine&) { door.color1_mode = 1; }},
    {"43LINE", [](const ControlLine&) { door.tall_screen = 1; }},
    {"COMPORT", [](const ControlLine& l) { door.com_port = number_byte(l.value); }},
};

void set_defaults() {
  door.max_time_minutes = 999;
  door.quiet_mode = 0;
  door.local_colour = 1;
  door.sysop_first_name = "ZENTO";
  door.sysop_last_name = "MARLU";
  door.bbs_name = "The Not-Yet-Named bbs";
  // A BBS that writes BBSDEV.DRP says so in the environment: with no BBSTYPE
  // line, that is the file read.
  Text announced;
  bool bbsdev = pc().process->get_env("BBSDEV_DRP", announced) && !announced.empty();
  door.bbs_type = static_cast<std::uint8_t>(bbsdev ? BbsType::BbsDev : BbsType::Local);
  door.com_port = 1;
  door.status_fore = 0;
  door.status_back = 7;
  door.status_line_enabled = 1;
  door.color1_mode = 0;
  door.tall_screen = 0;
  door.use_fossil = 1;
}

void apply_line(std::string_view line) {
  ControlWord keyword = line_word(line, 1);
  ControlLine l{line_word(line, 2), line_rest(line)};
  for (const Keyword& k : kKeywords)
    if (keyword == k.name) {
      k.apply(l);
      return;
    }
}

}  // namespace

Text line_word(std::string_view line, int n) {
  std::string_view s = skip_spaces(line);
  if (n != 1) s = skip_spaces(skip_word(s));
  if (n == 3) s = skip_spaces(skip_word(s));
  std::size_t end = s.find(' ');
  if (end != std::string_view::npos) s = s.substr(0, end);
  return upper_copy(s);
}

Text line_rest(std::string_view line) {
  std::string_view s = skip_spaces(skip_word(skip_spaces(line)));
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

int count_line_words(std::string_view line) {
  if (line.empty() || is_comment(line)) return 0;
  int words = 0;
  for (int n = 1; n <= 3; ++n)
    if (!line_word(line, n).empty()) ++words;
  return words;
}

void read_control_file(std::string_view name) {
  set_defaults();

  TextReader file;
  if (!file.open(name)) {
    Text message = "Configuration file, ";
    message += name;
    message += ", is missing!";
    halt_with_error(message, kExitBadConfiguration);
  }
  Text line;
  while (!file.at_end()) {
    file.read_line(line);
    if (count_line_words(line) != 0) apply_line(line);
  }
  file.close();

  read_command_line();
  if (logon_override) door.bbs_type = static_cast<std::uint8_t>(*logon_override);
}
