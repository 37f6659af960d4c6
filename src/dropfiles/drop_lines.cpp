#include "dropfiles/drop_lines.h"

#include "door/exit_status.h"
#include "platform/pc/console.h"

bool DropLines::open(std::string_view dos_name) {
  if (!file_.open(dos_name)) return false;
  name_ = file_.host_path();
  return true;
}

Text DropLines::line(int n) {
  while (number_ < n) {
    if (!file_.at_end()) present_ = number_ + 1;
    file_.read_line(text_);
    ++number_;
  }
  return text_;
}

Text DropLines::needed_line(int n, std::string_view what) {
  Text text = line(n);
  if (n > present_) {
    Text message = name_;
    message += " ends before ";
    message += line_named(n, what);
    halt_with_error(message, kExitNoDropFile);
  }
  return text;
}

[[noreturn]] void DropLines::not_a_number(int n, std::int32_t low, std::int32_t high,
                                          std::string_view what) {
  Text message = name_;
  message += ' ';
  message += line_named(n, what);
  message += " is not a number in ";
  message += number_text(low);
  message += "..";
  message += number_text(high);
  halt_with_error(message, kExitNoDropFile);
}

std::int32_t DropLines::number_in(std::string_view text, int n, std::int32_t low, std::int32_t high,
                                  std::string_view what) {
  std::int32_t value;
  if (!parse_door_number(text, value) || value < low || value > high)
    not_a_number(n, low, high, what);
  return value;
}

namespace {

// 1 above, -1 below, 0 inside: where a number that the number rule read
// lies against 32 bits, by its digits (past them its value has wrapped).
int past_32_bits(std::string_view text) {
  std::size_t start = text.find_first_not_of(" +-$0");
  if (start == std::string_view::npos) return 0;
  bool hex = text.find('$') < start;
  if (text.size() - start <= (hex ? 7u : 9u)) return 0;
  return text.find('-') < start ? -1 : 1;
}

}  // namespace

std::int32_t DropLines::time_in(std::string_view text, int n, std::int32_t low, std::int32_t high,
                                std::string_view what) {
  std::int32_t value;
  if (!parse_door_number(text, value)) not_a_number(n, low, high, what);
  int past = past_32_bits(text);
  if (past > 0 || (past == 0 && value > high)) return high;
  if (past < 0 || value < low) not_a_number(n, low, high, what);
  return value;
}

std::int16_t DropLines::minutes(int n) { return minutes_in(needed_line(n, kMinutesLeft), n); }

std::int16_t DropLines::minutes_in(std::string_view text, int n) {
  return static_cast<std::int16_t>(time_in(text, n, -32768, 32767, kMinutesLeft));
}

void open_drop_file(DropLines& file, const DropSource& from, std::string_view announcement,
                    std::string_view file_name, std::string_view error) {
  if (!announcement.empty()) con_write_line(announcement);
  Text name = from.drop_path;
  name += file_name;
  if (!file.open(name)) halt_with_error(drop_file_failure(error, file.failure()), kExitNoDropFile);
}

Text drop_file_failure(std::string_view error, const FileFault& fault) {
  Text message = error;
  message += ": ";
  message += fault.detail;
  if (fault.missing) message += "; have the BBS write it there, or name its directory with /P";
  return message;
}

bool line_is(std::string_view line, std::string_view word, WordCase word_case) {
  return word_case == WordCase::Any ? upper_copy(line) == upper_copy(word) : line == word;
}

std::uint8_t fourth_character_number(std::string_view line) {
  if (line.size() < 4) return 0;
  return number_byte(line.substr(3, 1));
}

void split_first_word(std::string_view line, CountedText<30>& first, CountedText<30>& last) {
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos) {
    first = line;
    last.clear();
    return;
  }
  first = line.substr(0, space);
  last = line.substr(space + 1);
}

void split_run_together(std::string_view line, CountedText<30>& first, CountedText<30>& last,
                        bool nul_separates) {
  first.clear();
  last.clear();
  bool in_last = false;
  for (char c : line) {
    if (c == ' ' || (nul_separates && c == '\0')) {
      in_last = true;
      continue;
    }
    (in_last ? last : first).push_back(c);
  }
}
