#include <cmath>
#include <cstdint>
#include <string_view>

#include "door/door_text.h"
#include "door/exit_status.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_readers.h"
#include "dropfiles/mbf.h"
#include "platform/pc/dos_file.h"

double mbf_single_to_double(const std::uint8_t bytes[4]) {
  int exponent = bytes[3];
  if (exponent == 0) return 0.0;
  std::uint32_t mantissa = bytes[0] | (bytes[1] << 8) | ((bytes[2] & 0x7FU) << 16);
  double value = std::ldexp(1.0 + mantissa / 8388608.0, exponent - 129);
  return (bytes[2] & 0x80) ? -value : value;
}

namespace {

constexpr std::size_t kRecordSize = 128;
using PcboardRecord = std::uint8_t[kRecordSize];

void read_record(const DropSource& from, std::string_view file_name, std::string_view message,
                 PcboardRecord& record) {
  Text name = from.drop_path;
  name += file_name;
  RecordFile file;
  if (!file.open(name)) halt_with_error(drop_file_failure(message, file.failure()), kExitNoDropFile);
  file.read_record(record, kRecordSize);
  file.close();
}

std::string_view field(const PcboardRecord& record, std::size_t offset, std::size_t width) {
  return std::string_view(reinterpret_cast<const char*>(record) + offset, width);
}

// Version 12 keeps only the first two characters of the connect speed, so
// the table tells 1200 from 19200 by the second one. Later rows win.
struct SpeedRule {
  char first;
  char second;  // 0: any
  std::uint16_t baud;
};
constexpr SpeedRule kV12Speeds[] = {
    {'1', '2', 1200}, {'2', 0, 2400}, {'4', 0, 4800}, {'9', 0, 9600}, {'1', '9', 19200},
};

std::uint16_t v12_speed(char b10, char b11) {
  std::uint16_t baud = 300;
  for (const SpeedRule& rule : kV12Speeds)
    if (b10 == rule.first && (rule.second == 0 || b11 == rule.second)) baud = rule.baud;
  return baud;
}

// Time left is what the caller was granted plus credits less what was used,
// each kept in seconds; the fractions of a second are dropped first. The
// record can only tell 0 to 255 minutes.
std::int16_t v12_minutes_left(const PcboardRecord& record) {
  double granted = std::trunc(mbf_single_to_double(record + 72));
  double credit = std::trunc(mbf_single_to_double(record + 76));
  double used = std::trunc(mbf_single_to_double(record + 80));
  double minutes = std::round((granted + credit - used) / 60.0);
  if (minutes > 255.0) minutes = 255.0;
  if (minutes < 0.0) minutes = 0.0;
  return static_cast<std::int16_t>(minutes);
}

bool is_pad(char c) { return c == ' ' || c == '\0'; }

// Fixed-width fields are padded with spaces (or NULs); the cleaning never
// takes a text below one character, as the packages that read it expect.
template <std::size_t N>
void strip_padding(CountedText<N>& text) {
  while (text.size() > 1 && is_pad(text[0])) text.erase(0);
  while (text.size() > 1 && is_pad(text.back())) text.pop_back();
}

}  // namespace

CallerRecord read_pcboard_sys_v12(const DropSource& from) {
  PcboardRecord record;
  read_record(from, "PCBOARD.SYS", "Can't read system file PCBOARD.SYS", record);

  CallerRecord caller;
  split_run_together(field(record, 14, 25), caller.first_name, caller.last_name, true);

  char b10 = static_cast<char>(record[10]);
  caller.baud_rate = v12_speed(b10, static_cast<char>(record[11]));
  if (b10 == 'L') caller.local_mode = 1;  // "Local"

  caller.graphics_level = record[57] == '0' ? 1 : 3;
  caller.time_limit_minutes = v12_minutes_left(record);
  return caller;
}

CallerRecord read_pcboard_sys_v14(const DropSource& from) {
  PcboardRecord record;
  read_record(from, "PCBoard.Sys", "... Unable to open pcboard.sys file...", record);

  CallerRecord caller;
  caller.first_name = field(record, 25, 15);
  std::string_view full = field(record, 84, 25);
  std::size_t space = full.find(' ');
  caller.last_name = space == std::string_view::npos ? full : full.substr(space + 1);
  strip_padding(caller.first_name);
  strip_padding(caller.last_name);

  std::uint8_t port = number_byte(field(record, 125, 1));
  std::string_view speed = field(record, 13, 5);
  while (!speed.empty() && speed.back() == ' ') speed.remove_suffix(1);
  caller.baud_rate = number_long(speed);
  caller.com_port = caller.baud_rate == 0 ? 0 : port;

  // "Y" is ANSI; "N" and "7" (7-bit callers) are plain text, and so is any
  // byte a package writes that is none of them.
  caller.graphics_level = record[11] == 'Y' ? 3 : 1;
  caller.time_limit_minutes = static_cast<std::int16_t>(record[109] | (record[110] << 8));
  caller.access_level = 50;
  caller.local_mode = (caller.baud_rate == 0 || caller.com_port == 0) ? 1 : 0;
  return caller;
}
