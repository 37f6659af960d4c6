/*
 * Builds the door's ControlSettings from four sources, each able to override the one before:
 * built-in defaults, the BBSDEV_DRP environment variable, the control file and the command line.
 * read_control_file drives it, passing each line that has words to apply_line, which splits it and
 * looks the keyword up in kKeywords. The entry found there changes the settings in place. An
 * unreadable file or a rejected value ends the program through halt_with_error, so a caller that
 * gets settings back knows the whole file was accepted.
 */
#include "config/control_file.h"

#include <cstdint>

#include "config/command_line.h"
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

// The result is a view into the caller's text, not a copy, so that text must outlive it.
std::string_view skip_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// Stops at a space only, which is why a tab stays inside its word.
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
  // A line "bbstype foo" reports: Invalid parameter: BBSTYPE "FOO".
  Text message = "Invalid parameter: ";
  message += keyword;
  message += " \"";
  message += l.value;
  message += "\"";
  halt_with_error(message, kExitBadConfiguration);
}

void apply_bbs_type(ControlSettings& s, const ControlLine& l) {
  for (const BbsTypeRow& row : BBS_TYPES)
    for (std::string_view word : row.words)
      if (!word.empty() && l.value == word) {
        s.bbs_type = static_cast<std::uint8_t>(row.type);
        return;
      }
  reject_value("BBSTYPE", l);
}

void apply_status(ControlSettings& s, const ControlLine& l) {
  if (l.value == "ON")
    s.status_line_enabled = 1;
  else if (l.value == "OFF")
    s.status_line_enabled = 0;
  else
    reject_value("STATUS", l);
}

struct Keyword {
  std::string_view name;
  void (*apply)(ControlSettings&, const ControlLine&);
};

// Names are compared whole, so COLOR and COLOR1 cannot be confused and the order of rows does not
// matter. FORCECOM and COMPORT set the same field: whichever line comes last in the file wins. A
// name added here must be in capitals, because line_word upper-cases the keyword before the
// comparison.
constexpr Keyword kKeywords[] = {
    {"QUIET", [](ControlSettings& s, const ControlLine&) { s.quiet_mode = 1; }},
    {"FORCECOM",
     [](ControlSettings& s, const ControlLine& l) { s.com_port = number_byte(l.value); }},
    {"COLOR", [](ControlSettings& s, const ControlLine&) { s.local_colour = 1; }},
    {"MONO", [](ControlSettings& s, const ControlLine&) { s.local_colour = 0; }},
    {"SYSOPFIRST", [](ControlSettings& s, const ControlLine& l) { s.sysop_first_name = l.text; }},
    {"SYSOPLAST", [](ControlSettings& s, const ControlLine& l) { s.sysop_last_name = l.text; }},
    {"BBSNAME", [](ControlSettings& s, const ControlLine& l) { s.bbs_name = l.text; }},
    {"BBSTYPE", apply_bbs_type},
    {"STATUS", apply_status},
    {"MAXTIME",
     [](ControlSettings& s, const ControlLine& l) { s.max_time_minutes = number_word(l.value); }},
    {"INTERNAL", [](ControlSettings& s, const ControlLine&) { s.use_fossil = 0; }},
    {"STATFORE",
     [](ControlSettings& s, const ControlLine& l) { s.status_fore = number_byte(l.value); }},
    {"STATBACK",
     [](ControlSettings& s, const ControlLine& l) { s.status_back = number_byte(l.value); }},
    {"COLOR1", [](ControlSettings& s, const ControlLine&) { s.color1_mode = 1; }},
    {"43LINE", [](ControlSettings& s, const ControlLine&) { s.tall_screen = 1; }},
    {"COMPORT",
     [](ControlSettings& s, const ControlLine& l) { s.com_port = number_byte(l.value); }},
};

// A keyword that is not in the table is ignored without a message; only a bad BBSTYPE or STATUS
// value stops the door.
void apply_line(ControlSettings& settings, std::string_view line) {
  ControlWord keyword = line_word(line, 1);
  ControlLine l{line_word(line, 2), line_rest(line)};
  for (const Keyword& k : kKeywords)
    if (keyword == k.name) {
      k.apply(settings, l);
      return;
    }
}

}  // namespace

Text line_word(std::string_view line, int n) {
  std::string_view s = skip_spaces(line);
  // Each skip drops one word and the spaces behind it. For "STATUS  on" and n = 2, the first skip
  // leaves "on", which comes back as "ON"; with n = 3 the second skip leaves nothing and the
  // result is empty.
  if (n != 1) s = skip_spaces(skip_word(s));
  if (n == 3) s = skip_spaces(skip_word(s));
  std::size_t end = s.find(' ');
  if (end != std::string_view::npos) s = s.substr(0, end);
  return upper_copy(s);
}

Text line_rest(std::string_view line) {
  // "BBSNAME  My  Board " becomes "My  Board": only the spaces at the two ends go.
  std::string_view s = skip_spaces(skip_word(skip_spaces(line)));
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

int count_line_words(std::string_view line) {
  if (line.empty() || is_comment(line)) return 0;
  int words = 0;
  // A line of spaces alone passes the test above but yields three empty words, so it counts as 0
  // and is skipped like a comment.
  for (int n = 1; n <= 3; ++n)
    if (!line_word(line, n).empty()) ++words;
  return words;
}

namespace {

// The classic words for a control file that is not there, then where it
// was looked for and how to make one; a file that is there but cannot be
// read is never called missing.
[[noreturn]] void report_unreadable_control_file(std::string_view name, const FileFault& fault) {
  Text message = "Configuration file, ";
  message += name;
  message += fault.missing ? ", is missing! " : ", cannot be read: ";
  message += fault.detail;
  if (fault.missing) {
    std::string_view path = fault.where.view();
    std::size_t slash = path.rfind('/');
    message += "; run `tindrel --init ";
    // The directory is the path up to its last slash: "/door/x.ctl" gives "/door". For "/x.ctl"
    // that part would be empty, so "/" is named instead.
    message += slash == 0 || slash == std::string_view::npos ? std::string_view("/")
                                                              : path.substr(0, slash);
    message += "` to make the door's files there";
  }
  halt_with_error(message, kExitBadConfiguration);
}

}  // namespace

ControlSettings read_control_file(std::string_view name) {
  ControlSettings settings;
  // A BBS that writes BBSDEV.DRP says so in the environment: with no BBSTYPE
  // line, that is the file read.
  Text announced;
  if (pc().process->get_env("BBSDEV_DRP", announced) && !announced.empty())
    settings.bbs_type = static_cast<std::uint8_t>(BbsType::BbsDev);
  TextReader file;
  // The report does not return, so the loop below runs only on an open file.
  if (!file.open(name)) report_unreadable_control_file(name, file.failure());
  Text line;
  while (!file.at_end()) {
    file.read_line(line);
    if (count_line_words(line) != 0) apply_line(settings, line);
  }
  file.close();

  // Comes after the file so that /M, /L or /S can replace its BBSTYPE. The file has been checked
  // by then, so a bad BBSTYPE line stops the door even when a logon option would have overridden
  // it.
  settings.options = read_command_line();
  if (settings.options.logon_override)
    settings.bbs_type = static_cast<std::uint8_t>(*settings.options.logon_override);
  return settings;
}
