/*
 * Tries out a door directory without taking a call, prints what it finds as labelled lines and
 * ends with a numbered list of problems and their fixes. run_door_check enters the directory,
 * starts the runtime with the door's own options, then loads the control file, the settings and
 * the drop file with the loaders the door provides. Those loaders fill the shared door and
 * page_settings, which the later steps read, so the order of the steps matters. A loader that
 * stops throws Halt; each check catches it and adds a Problem to one Findings, whose first
 * non-zero status becomes the exit status.
 */
#include "page/door_check.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "config/control_file.h"
#include "door/door_context.h"
#include "door/door_text.h"
#include "door/exit_status.h"
#include "dropfiles/drop_readers.h"
#include "page/page_settings.h"
#include "platform/host/host_check.h"
#include "platform/host/host_run_output.h"
#include "platform/pc/cp437.h"
#include "platform/pc/dos_file.h"
#include "platform/pc/pc.h"
#include "platform/pc/runtime.h"
#include "start/door_start.h"

namespace {

// Counts the program name too, so at most 31 options after DIR are passed on and later ones are
// dropped. The array that holds them has one more place, for the closing nullptr.
constexpr int kMostOptions = 32;
constexpr int kMostProblems = 16;
// Given to each of the two notifier runs separately, the listing and the test.
constexpr int kNotifierWaitMs = 15000;
constexpr std::string_view kNotifierName = "notify-sysop";

struct Problem {
  Text what;
  Text fix;
  int status;  // what the door would end with: 0 when it would go on
};

// Problems in the order the checks met them, which is also the order they are printed in and the
// order status() searches.
struct Findings {
  Problem problems[kMostProblems];
  int count = 0;

  void add(std::string_view what, std::string_view fix, int status = kExitDone) {
    // A problem past the sixteenth is dropped, its status with it. The checks that can pass a
    // status run before check_player and add fewer than sixteen between them, so only findings
    // with status 0 can be lost here.
    if (count == kMostProblems) return;
    problems[count++] = {Text(what), Text(fix), status};
  }
  int status() const {
    // The earliest problem that would stop the door decides, as the door would get no further than
    // that. Problems that only deserve a mention are passed over: statuses 0, 66, 0 give 66.
    for (int i = 0; i < count; ++i)
      if (problems[i].status != kExitDone) return problems[i].status;
    return kExitDone;
  }
};

// Door texts are code page 437; the sysop's terminal reads UTF-8.
void say_text(std::string_view text) {
  for (char c : text) {
    // The cast to an unsigned byte keeps characters from 0x80 up from becoming negative numbers
    // where char is signed.
    const Utf8Glyph& g = cp437_utf8(static_cast<std::uint8_t>(printable_char(c)));
    std::fwrite(g.bytes, 1, g.len, stdout);
  }
}

void say(std::string_view label, std::string_view value) {
  // The label is padded to ten columns and followed by a space, so values start in the twelfth
  // column. say_indented writes the same width in blanks; change both together.
  std::printf("%-10.*s ", static_cast<int>(label.size()), label.data());
  say_text(value);
  std::fputc('\n', stdout);
}

// A program's own lines (UTF-8), indented under the summary's; a control
// byte in them, a program's complaint quoting what it got, shows as a dot.
void say_indented(const char* lines) {
  while (*lines != '\0') {
    const char* end = std::strchr(lines, '\n');
    std::size_t len = end != nullptr ? static_cast<std::size_t>(end - lines) : std::strlen(lines);
    if (len > 0) {
      std::fputs("           ", stdout);
      for (std::size_t i = 0; i < len; ++i) {
        // Compared as unsigned, so the bytes of a UTF-8 sequence, all 0x80 or above, pass
        // unchanged. As signed values they would fall below 0x20 and show as dots.
        auto byte = static_cast<unsigned char>(lines[i]);
        std::fputc(byte < 0x20 || byte == 0x7F ? '.' : byte, stdout);
      }
      std::fputc('\n', stdout);
    }
    lines += len;
    if (*lines == '\n') ++lines;
  }
}

bool bbs_type_known() { return door.bbs_type < kBbsTypeCount; }
// Call only when bbs_type_known() holds, as the type indexes the table directly.
const BbsTypeRow& bbs_row() { return BBS_TYPES[door.bbs_type]; }

// What the door's stop says, and the fix a sysop needs for it.
std::string_view fix_for_control_file(const Text& stop) {
  // The choice rests on the wording of the stop message: if the loader's text for an absent file
  // changes, this must change with it.
  if (stop.view().find("is missing") != std::string_view::npos)
    return "run `tindrel --init DIR` to make the door directory, or check the directory the "
           "door runs in";
  return "write a word from tindrel(1)'s list: BBSTYPE DOORSYS, DOOR32, ...; STATUS ON or OFF";
}

bool check_control_file(Findings& f) {
  try {
    load_control_file("tindrel.ctl");
    return true;
  } catch (const Halt& h) {
    f.add(stop_message(), fix_for_control_file(stop_message()), h.code);
    return false;
  }
}

// Runs even when the control file failed, so that one run reports both. The result decides whether
// check_player and say_rules may use page_settings.
bool check_settings(Findings& f) {
  // Read as the door reads it; its report's key is answered at once, and
  // neither a carrier nor the caller's time ends that wait here.
  LocalLook look;
  bool ok = true;
  try {
    read_page_settings();
  } catch (const Halt& h) {
    f.add(stop_message(),
          "mend the line it names, or start again from examples/tindrel.cfg "
          "(`tindrel --init DIR` copies it)",
          h.code);
    ok = false;
  }
  return ok;
}

bool is_console_logon() {
  auto type = static_cast<BbsType>(door.bbs_type);
  return type == BbsType::Local || type == BbsType::Sysop || type == BbsType::Maint;
}

// The file the reader read: DORINFOx.DEF's x is the node's number, as
// the reader names it (DORINFO12.DEF), or 1 when it fell back to that one.
Text drop_file_path() {
  std::string_view name = bbs_row().drop_file_name;
  // The search is for a small x only, so the capital X in CHAIN.TXT is not taken for the node's
  // place.
  std::size_t x = name.find('x');
  Text dos = door.drop_path;
  if (x == std::string_view::npos) {
    dos += name;
  } else {
    dos += name.substr(0, x);
    if (door.drop_file_fallback)
      dos += '1';
    else
      dos += int_text(door.node_number);
    dos += name.substr(x + 1);
  }
  HostPath host;
  resolve_dos_name(dos, host);
  // A relative host path gets the current directory put in front, so the sysop sees the whole path
  // wherever the check was started.
  if (host.text[0] == '/') return std::string_view(host.text);
  char here[1024];
  host_current_directory(here, sizeof here);
  Text shown = std::string_view(here);
  shown += "/";
  shown += std::string_view(host.text);
  return shown;
}

bool check_drop_file(Findings& f) {
  // False means there is no caller's data to show, and run_door_check then leaves out the node,
  // caller and line. A type without a reader gives false without adding a problem.
  if (!bbs_type_known() || bbs_row().reader == nullptr) return false;
  if (is_console_logon()) return true;  // asked at the console: nothing to read
  try {
    load_drop_file();
    return true;
  } catch (const Halt& h) {
    f.add(stop_message(),
          "the BBS writes the drop file for each call: give its directory with /P on the "
          "door's command line (after DIR here), or set BBSTYPE to the BBS's format",
          h.code);
    return false;
  }
}

// Newer BBS releases describe a door on standard input and output as local
// in the older formats (DOOR.SYS COM0:, DOOR32.SYS type 0, DORINFO port 0):
// with TINDREL_COM1 set for the caller's line, that is the likely mistake.
void check_local_but_line_set(Findings& f) {
  auto type = static_cast<BbsType>(door.bbs_type);
  bool legacy = type == BbsType::DoorSys || type == BbsType::Door32 || type == BbsType::Rbbs ||
                type == BbsType::Qbbs;
  Text com1;
  if (!legacy || !door.local_mode || !pc().process->get_env("TINDREL_COM1", com1) || com1.empty())
    return;
  Text what = bbs_row().drop_file_name;
  what += " says the call is local (no COM port), but TINDREL_COM1=";
  what += com1;
  what += " is set for the caller's line: the page would reach the console only";
  // Added without a status, since the door would still run, with the page on the console alone.
  f.add(what,
        "the BBS describes a door on stdio as local in this format: set `commType: serial` on "
        "the door's entry (ENiGMA\xAB), or have the BBS write BBSDEV.DRP");
}

void check_line(Findings& f) {
  char name[300] = {}, why[300] = {};
  Text setting = "TINDREL_COM";
  setting += int_text(door.com_port);
  Text line = "COM";
  line += int_text(door.com_port);
  LineTried tried = host_try_line(door.com_port, name, sizeof name, why, sizeof why);
  if (tried == LineTried::Opens) {
    line += ", ";
    line += std::string_view(name);
    line += ": opens";
    say("line", line);
    return;
  }
  line += "'s line ";
  line += std::string_view(name);
  line += " cannot be had: ";
  line += std::string_view(why);
  say("line", line);
  // The door's own ends: the FOSSIL driver or a refused line stop it; the
  // internal driver finds no carrier and returns to the BBS.
  int status = door.use_fossil || tried == LineTried::Refused ? kExitNoCallerLine : kExitDone;
  Text fix = "set `";
  fix += setting;
  fix +=
      "` to the caller's line (stdio, fd:N, a device, tcp:HOST:PORT); to try the sample "
      "DOOR.SYS at a terminal, `";
  fix += setting;
  fix += "=stdio`";
  f.add(line, fix, status);
}

// True only when there is a console somebody can use. A headless run gives false but adds no
// problem here: whether that matters depends on the call, which run_door_check and check_player
// judge later.
bool check_console(Findings& f) {
  char what[400], why[400];
  ConsoleFound found = host_try_console(what, sizeof what, why, sizeof why);
  if (found == ConsoleFound::Unusable) {
    say("console", std::string_view(why));
    f.add(std::string_view(why), "name a terminal device, tmux:SESSION or none in TINDREL_CONSOLE");
    return false;
  }
  say("console", std::string_view(what));
  return found != ConsoleFound::Headless;
}

bool is_notifier(std::string_view player) {
  // Only the last part of the path counts, in any case: in "./notify-sysop" the slash is at 1, so
  // the name is taken from position 2.
  std::size_t slash = player.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? player : player.substr(slash + 1);
  return upper_copy(base) == upper_copy(kNotifierName);
}

// notify.conf holds KEY=VALUE lines, # comments and blank lines.
void check_notify_conf(Findings& f) {
  TextReader conf;
  if (!conf.open("notify.conf")) {
    say("", "notify.conf: none here; the channels come from TINDREL_NOTIFY_* alone");
    return;
  }
  Text line;
  while (!conf.at_end()) {
    conf.read_line(line);
    std::string_view l = line.view();
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    if (l.empty() || l.front() == '#') continue;
    std::size_t eq = l.find('=');
    // The key must be non-empty and hold no space: "A=b c" passes, while "=b" and "A = b" are
    // reported.
    if (eq != std::string_view::npos && eq > 0 && l.substr(0, eq).find(' ') == l.npos) continue;
    Text what = "notify.conf line ";
    what += int_text(static_cast<unsigned>(conf.line_number()));
    what += " is not KEY=VALUE: ";
    what += line;
    f.add(what, "write each setting as TINDREL_NOTIFY_...=VALUE, a comment after #");
  }
  conf.close();
}

void check_notifier(Findings& f, const char* found) {
  check_notify_conf(f);
  // Both runs write to this one buffer, so the channel list has to be printed before the test run
  // replaces it.
  static char out[4096];
  const char* list[] = {found, "--list", nullptr};
  const char* test[] = {found, "--test", nullptr};
  const bool listed =
      host_run_for_output(found, list, out, sizeof out, kNotifierWaitMs).succeeded();
  say("channels", listed ? "" : "(the notifier cannot list them)");
  say_indented(out);
  const bool tested =
      host_run_for_output(found, test, out, sizeof out, kNotifierWaitMs).succeeded();
  say("test", "a test notice through every channel:");
  say_indented(out);
  if (!listed || !tested)
    f.add("the notifier's test notice did not reach every channel (see above)",
          "mend the failed channel's settings in notify.conf; `./notify-sysop --test` tries "
          "again");
}

void check_player(Findings& f, bool console) {
  const PageSettings& s = page_settings;
  char found[1024];
  bool notifier = is_notifier(s.player_path);
  Text what = s.player_path;
  what += notifier ? ", the notifier" : ", the sound player";
  // found is filled for the notifier check, which runs that path, and is used only when the
  // program was found.
  bool there = host_find_program(s.player_path, found, sizeof found);
  if (!there) what += ": not found";
  say("player", what);
  if (!there) {
    Text problem = "the program on line 1 of tindrel.cfg, ";
    problem += s.player_path;
    problem += ", cannot be run";
    f.add(problem, "name the sound player or ./notify-sysop on line 1 of tindrel.cfg");
  } else if (notifier) {
    check_notifier(f, found);
  }
  if (!console && !notifier && !door.local_mode && !is_console_logon())
    f.add("no console and no notifier: a page reaches nobody",
          "set TINDREL_CONSOLE=tmux:SESSION, or name ./notify-sysop on line 1 of tindrel.cfg");
}

void say_caller() {
  if (is_console_logon()) {
    say("caller", "none yet: a console logon (/L, /M or BBSTYPE LOCAL or SYSOP)");
    return;
  }
  Text caller = door.user_first_name;
  caller += " ";
  caller += door.user_last_name;
  caller += ", ";
  caller += number_text(door.time_limit_minutes);
  caller += " minutes left (MAXTIME ";
  caller += int_text(door.max_time_minutes);
  caller += ")";
  say("caller", caller);
}

void say_rules(int hour) {
  const PageSettings& s = page_settings;
  Text hours;
  if (s.hours_switch == 'Y' && s.hours_from > s.hours_until) {
    hours = "from ";
    hours += int_text(static_cast<unsigned>(s.hours_from));
    hours += ":00 through midnight to ";
    hours += int_text(static_cast<unsigned>(s.hours_until));
    hours += ":59; now ";
    hours += int_text(static_cast<unsigned>(hour));
    hours += ":xx, ";
    // With hours from 22 until 7, hour 12 is refused (22 > 12 and 12 > 7), while 22 and 7 are both
    // open, which is why the text ends the window at 7:59.
    hours += s.hours_from > hour && hour > s.hours_until ? "a page is refused" : "open";
  } else {
    hours = "any hour";
  }
  say("hours", hours);
  Text limit = "at most ";
  limit += number_text(s.max_pages);
  limit += " pages in a row by one caller (counter.dat); log ";
  limit += s.log_switch == 'N' ? "off" : "tindrel.log";
  say("limits", limit);
}

void say_problems(const Findings& f) {
  if (f.count == 0) {
    say("problems", "none");
    return;
  }
  say("problems", "");
  for (int i = 0; i < f.count; ++i) {
    std::printf("  %d. ", i + 1);
    say_text(f.problems[i].what);
    std::fputs("\n     fix: ", stdout);
    say_text(f.problems[i].fix);
    std::fputc('\n', stdout);
  }
}

// The door's options: what follows DIR.
int door_options(int argc, char** argv, char** options) {
  int n = 0;
  options[n++] = argv[0];
  // Starts at 3 to skip the program, the check option and DIR. The program name is put back in
  // front, so the result has the shape of an ordinary argv; without a DIR it holds that name
  // alone.
  for (int i = 3; i < argc && n < kMostOptions; ++i) options[n++] = argv[i];
  options[n] = nullptr;
  return n;
}

}  // namespace

int run_door_check(int argc, char** argv) {
  static char* options[kMostOptions + 1];
  const char* dir = argc >= 3 ? argv[2] : ".";
  Findings f;
  char why[300];
  // Comes first because the files after it are opened by bare names such as tindrel.ctl and
  // notify.conf, relative to this directory. If it cannot be entered, nothing else is tried.
  if (!host_enter_directory(dir, why, sizeof why)) {
    Text what = "the door directory ";
    what += std::string_view(dir);
    what += " cannot be entered: ";
    what += std::string_view(why);
    f.add(what, "run `tindrel --init DIR` to make it, or name the door's directory",
          kExitBadConfiguration);
    say_problems(f);
    return f.status();
  }
  host_check_pc_startup(door_options(argc, argv, options), options);
  char here[1024];
  host_current_directory(here, sizeof here);
  say("door", std::string_view(here));

  bool control = check_control_file(f);
  bool settings = check_settings(f);
  if (control) {
    Text type = bbs_type_known() ? bbs_row().software_name : "none";
    // Must run before drop_file_path, which uses the node number and the fallback mark that
    // reading the file settles. The path is shown even when reading failed, so the sysop can see
    // where the file was expected.
    bool drop = check_drop_file(f);
    if (bbs_type_known() && !bbs_row().drop_file_name.empty() && !is_console_logon()) {
      type += ", drop file ";
      type += drop_file_path();
    }
    say("BBS type", type);
    if (drop) {
      say("node", int_text(door.node_number));
      say("BBS", door.bbs_name);
      say_caller();
      check_local_but_line_set(f);
      if (door.local_mode || is_console_logon())
        say("line", "none: the call is local");
      else
        check_line(f);
    }
  }
  bool console = check_console(f);
  // A local call has no line to type on, so without a console the door has no input at all. With
  // the control file unread, the kind of call is unknown and nothing is said.
  if (!console && control && (door.local_mode || is_console_logon()))
    f.add("nobody can type: no console and no caller's line",
          "run the door at a terminal, or set TINDREL_CONSOLE", kExitNobodyCanType);
  if (settings) {
    check_player(f, console);
    say_rules(pc().clock->now().hour);
  }
  say_problems(f);
  std::fflush(stdout);
  // Zero does not mean an empty list: problems that would let the door go on are printed but leave
  // the status at 0.
  return f.status();
}
