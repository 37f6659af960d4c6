// BBSDEV.DRP, format 1.x: 19 lines of UTF-8 that name what older drop files
// leave a door to guess (the caller's line by its kind, the terminal's
// encoding, an absolute logoff time). The format's rule is the door's: a
// line it cannot use is refused, never read as some fallback.
#include <cstdint>

#include "door/door_text.h"
#include "door/exit_status.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"
#include "platform/pc/console.h"
#include "platform/pc/pc.h"
#include "platform/pc/text.h"

namespace {

constexpr std::string_view kAnnouncement = "Opening \"BBSDEV.DRP\".";
constexpr std::string_view kFileName = "BBSDEV.DRP";
constexpr std::string_view kMissing = "Cannot load BBSDEV.DRP";

// What names each line in a refusal.
constexpr std::string_view kWhat[20] = {
    "",
    "format version",
    "communications type",
    "communications parameters",
    "user alias",
    "user key",
    "screen width",
    "screen height",
    "ANSI",
    "RIP",
    "CTerm version",
    "time of logoff",
    "encoding",
    "language",
    "BBS software",
    "board name",
    "sysop alias",
    "access level",
    "node number",
    "show local display",
};
constexpr int kLines = 19;

// The file the BBS names in BBSDEV_DRP, or else BBSDEV.DRP in the drop path.
void open_bbsdev_drp(DropLines& file, const DropSource& from) {
  Text named;
  if (!pc().process->get_env("BBSDEV_DRP", named) || named.empty()) {
    open_drop_file(file, from, kAnnouncement, kFileName, kMissing);
    return;
  }
  con_write_line(kAnnouncement);
  if (file.open(named)) return;
  Text message = kMissing;
  message += " (BBSDEV_DRP=";
  message += printable_copy(named);
  message += "): ";
  message += file.failure().detail;
  if (file.failure().missing) message += "; BBSDEV_DRP names a file the BBS has not written";
  halt_with_error(message, kExitNoDropFile);
}

// "BBSDEV.DRP line 2 (communications type) is "serial": why"; 66.
[[noreturn]] void refuse(const DropLines& file, int n, std::string_view text,
                         std::string_view why) {
  Text message = file.name();
  message += ' ';
  message += line_named(n, kWhat[n]);
  if (text.empty()) {
    message += " is empty";
  } else {
    message += " is \"";
    message += printable_copy(text);
    message += "\"";
  }
  message += why;
  halt_with_error(message, kExitNoDropFile);
}

// Line 1: "1.0", or any later 1.x.
bool version_1x(std::string_view v) {
  if (v.size() < 3 || v.substr(0, 2) != "1.") return false;
  for (char c : v.substr(2))
    if (c < '0' || c > '9') return false;
  return true;
}

// Lines 2 and 3: the caller's line, taken once the whole file is known to
// be good. The hardware kinds (serial, uart, fossil, winserial) and any
// other word are refused.
struct CallersLine {
  enum Kind : std::uint8_t { Local, Stdio, Socket } kind;
  std::int32_t socket = -1;
  Text parameters = {};  // line 3 as written
};

CallersLine callers_line(DropLines& file) {
  const Text type = file.needed_line(2, kWhat[2]);
  const Text parameters = file.needed_line(3, kWhat[3]);
  if (line_is(type, "local", WordCase::Any)) return {.kind = CallersLine::Local};
  if (line_is(type, "stdio", WordCase::Any)) return {.kind = CallersLine::Stdio};
  if (!line_is(type, "socket", WordCase::Any))
    refuse(file, 2, type, ": the door takes local, stdio or socket");
  return {.kind = CallersLine::Socket,
          .socket = file.number_in(parameters, 3, 0, 2147483647, kWhat[3]),
          .parameters = parameters};
}

// COM1 is the caller's line, lent as the BBS handed it over.
void take_line(const DropLines& file, const CallersLine& line, CallerRecord& caller) {
  if (line.kind == CallersLine::Local) {
    caller.local_mode = 1;
    return;
  }
  caller.com_port = 1;
  if (line.kind == CallersLine::Stdio)
    pc().process->lend_stdio_line(1);
  else if (!pc().process->lend_line(1, line.socket))
    refuse(file, 3, line.parameters, ": no descriptor the door was started with");
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::int64_t seconds_of(const DateTime& t) {
  return days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// digits characters of s from at, as a number no larger than most; -1 when
// they are not all digits or it is larger.
int field(std::string_view s, std::size_t at, std::size_t digits, int most) {
  if (s.size() < at + digits) return -1;
  int n = 0;
  for (char c : s.substr(at, digits)) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n <= most ? n : -1;
}

// An RFC 3339 time, "2026-08-29T20:00:00Z", with the fraction of a second
// and the offset from UTC the RFC allows ("20:00:00.5+02:00"); false when
// the text is none.
bool rfc3339_seconds(std::string_view s, std::int64_t& seconds) {
  const int year = field(s, 0, 4, 9999), month = field(s, 5, 2, 12), day = field(s, 8, 2, 31);
  const int hour = field(s, 11, 2, 23), minute = field(s, 14, 2, 59), second = field(s, 17, 2, 60);
  if (year < 0 || month < 1 || day < 1 || hour < 0 || minute < 0 || second < 0) return false;
  if (s[4] != '-' || s[7] != '-' || s[13] != ':' || s[16] != ':') return false;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return false;
  std::size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    ++at;
    std::size_t digits = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == digits) return false;
  }
  std::string_view zone = s.substr(at);
  int offset = 0;
  if (zone != "Z" && zone != "z") {
    const int hours = field(zone, 1, 2, 23), minutes = field(zone, 4, 2, 59);
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || hours < 0 ||
        minutes < 0)
      return false;
    offset = (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes) * 60;
  }
  seconds = seconds_of({year, month, day, hour, minute, second, 0}) - offset;
  return true;
}

// Line 11: the whole minutes from now until the caller is logged off (a
// minute not yet whole is not given); none is the most the door gives,
// which MAXTIME then cuts.
std::int16_t minutes_until(DropLines& file) {
  const Text deadline = file.needed_line(11, kWhat[11]);
  if (deadline.empty()) return 32767;
  std::int64_t at;
  if (!rfc3339_seconds(deadline, at)) refuse(file, 11, deadline, ", not an RFC 3339 time");
  std::int64_t left = at - seconds_of(pc().clock->utc_now());
  std::int64_t minutes = left >= 0 ? left / 60 : -((-left + 59) / 60);
  if (minutes > 32767) return 32767;
  if (minutes < -32768) return -32768;
  return static_cast<std::int16_t>(minutes);
}

// Line 12, the terminal's encoding by its IANA name or an alias of it.
struct Encoding {
  std::string_view name;
  std::uint8_t charset;  // CallerRecord::named_charset
};
constexpr Encoding kEncodings[] = {
    {.name = "UTF-8", .charset = 2},
    {.name = "IBM437", .charset = 1},
    {.name = "CP437", .charset = 1},
    {.name = "437", .charset = 1},
    {.name = "CSPC8CODEPAGE437", .charset = 1},
};

std::uint8_t named_charset(DropLines& file) {
  const Text name = file.needed_line(12, kWhat[12]);
  for (const Encoding& e : kEncodings)
    if (line_is(name, e.name, WordCase::Any)) return e.charset;
  refuse(file, 12, name, ": the door speaks UTF-8 and IBM437");
}

// Line 17: a number, or the word for the sysop (255) or a co-sysop (100).
std::uint16_t access_level(DropLines& file) {
  const Text level = file.needed_line(17, kWhat[17]);
  if (line_is(level, "sysop", WordCase::Any)) return 255;
  if (line_is(level, "cosysop", WordCase::Any)) return 100;
  return static_cast<std::uint16_t>(file.number_in(level, 17, 0, 65535, kWhat[17]));
}

// A byte-order mark is no part of the version, though producers write none.
Text without_bom(const Text& line) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  return line.view().substr(0, 3) == kBom ? Text(line.view().substr(3)) : line;
}

}  // namespace

CallerRecord read_bbsdev_drp(const DropSource& from) {
  DropLines file;
  open_bbsdev_drp(file, from);

  CallerRecord caller;
  const Text version = without_bom(file.needed_line(1, kWhat[1]));
  if (!version_1x(version)) refuse(file, 1, version, ", not 1.x");
  const CallersLine line = callers_line(file);
  const Text alias = file.needed_line(4, kWhat[4]);
  split_run_together(cp437_from_utf8(alias), caller.first_name, caller.last_name);
  caller.name_utf8 = printable_utf8(alias);
  if (file.needed_line(5, kWhat[5]).empty()) refuse(file, 5, "", "");
  // Lines 6 and 7, the screen's size, have no place in the door; like every
  // line, they must be there.
  for (int n : {6, 7}) file.needed_line(n, kWhat[n]);
  caller.graphics_level = line_is(file.needed_line(8, kWhat[8]), "Y", WordCase::Any) ? 3 : 1;
  // Lines 9 and 10, RIP and CTerm, likewise.
  for (int n : {9, 10}) file.needed_line(n, kWhat[n]);
  caller.time_limit_minutes = minutes_until(file);
  caller.named_charset = named_charset(file);
  // Line 13, the language, and 14, the BBS software, likewise.
  for (int n : {13, 14}) file.needed_line(n, kWhat[n]);
  caller.names_system = true;
  caller.bbs_name = cp437_from_utf8(file.needed_line(15, kWhat[15]));
  split_run_together(cp437_from_utf8(file.needed_line(16, kWhat[16])), caller.sysop_first_name,
                     caller.sysop_last_name);
  caller.access_level = access_level(file);
  // The node the BBS wrote, unless /N named one; 0 names none.
  caller.node_number = static_cast<std::uint8_t>(
      file.number_in(file.needed_line(18, kWhat[18]), 18, 0, 255, kWhat[18]));
  caller.names_node = !from.node_option && caller.node_number != 0;
  const bool no_local_display =
      line_is(file.needed_line(kLines, kWhat[kLines]), "N", WordCase::Any);
  file.close();

  take_line(file, line, caller);
  if (no_local_display) pc().process->let_go_of_console();
  return caller;
}
