/*
 * Holds the tables and text rules the readers share, and the stop that exits with code 0.
 * door_number yields 0 for bad input as well as for a real zero, so DropLines::number_in uses
 * parse_door_number, which reports failure separately. Nothing here keeps state between calls.
 */
#include "dropfiles/drop_common.h"

#include "platform/pc/console.h"
#include "platform/pc/door_number.h"
#include "platform/pc/pc.h"
#include "platform/pc/runtime.h"

// Both tables share one index, so an entry moved here must move in DROP_FILE_NAMES too.
const CountedText<15> BBS_SOFTWARE_NAMES[14] = {
    "Maint", "Local", "Sysop", "QBBS", "PCBoard 12", "WWIV", "n/a",
    "RBBS 16+", "Phoenix", "Wildcat", "PCBoard 14", "DOORSYS", "Spitfire", "2am-bbs"};

const CountedText<15> DROP_FILE_NAMES[14] = {
    "n/a", "n/a", "n/a", "DORINFOx.DEF", "PCBOARD.SYS", "CHAIN.TXT", "",
    "DORINFOx.DEF", "INFO.BBS", "CALLINFO.BBS", "PCBOARD.SYS", "DOOR.SYS", "SFDOORS.DAT",
    "JUMPER.DAT"};

void halt_with_error(std::string_view message) {
  con_write("\a\a");
  Text line = "ERROR: ";
  line += message;
  con_write_line(line);
  con_write("\a\a");
  pc().clock->pause_ms(2000);
  halt(0);
}

Text upper_copy(std::string_view text) {
  Text t = text;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] >= 'a' && t[i] <= 'z') t[i] = static_cast<char>(t[i] - 32);
  return t;
}

CountedText<5> int_text(std::uint16_t n) { return unsigned_text(n).view(); }

std::int32_t door_number(std::string_view t) {
  while (!t.empty() && t[0] == ' ') t.remove_prefix(1);
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  // Unsigned, so too many digits wrap instead of overflowing a signed integer: 4294967297 comes
  // out as 1.
  std::uint32_t value = 0;
  if (!t.empty() && t[0] == '$') {
    t.remove_prefix(1);
    if (t.empty()) return 0;
    for (char c : t) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else return 0;
      value = value * 16 + static_cast<std::uint32_t>(d);
    }
  } else {
    if (t.empty()) return 0;
    for (char c : t) {
      if (c < '0' || c > '9') return 0;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
  }
  // "-$10" gathers 16, and 0U - 16 converts to -16.
  return static_cast<std::int32_t>(negative ? 0U - value : value);
}
