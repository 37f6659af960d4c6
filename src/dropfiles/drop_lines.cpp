/*
 * Reads a drop file forward, one line at a time, and turns its text into numbers, times, names and
 * code-page characters. A reader opens the file, asks for lines in rising order and closes it; the
 * object keeps just the latest line, the count read and the last line that was there. The checked
 * calls end the door with a message naming the file and line, so a reader gets back only values it
 * can use.
 */
#include "dropfiles/drop_lines.h"

#include "door/exit_status.h"
#include "platform/pc/console.h"
#include "platform/pc/cp437.h"

bool DropLines::open(std::string_view dos_name) {
  if (!file_.open(dos_name)) return false;
  name_ = file_.host_path();
  return true;
}

Text DropLines::line(int n) {
  while (number_ < n) {
    // Must come before the read: it marks the line about to be read as one the file has, while
    // number_ goes on rising past the end.
    if (!file_.at_end()) present_ = number_ + 1;
    file_.read_line(text_);
    ++number_;
  }
  return text_;
}

Text DropLines::needed_line(int n, std::string_view what) {
  Text text = line(n);
  // A line that is there but empty passes; only one past the end of the file halts.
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
  // An absent mark is found at npos, which is above any start, so the test is false; the sign test
  // below relies on the same.
  bool hex = text.find('$') < start;
  // Nine decimal digits or seven hexadecimal ones always fit. Ten digits count as past even for
  // 1000000000, which changes nothing under limits such as 32767 or 65535.
  if (text.size() - start <= (hex ? 7u : 9u)) return 0;
  return text.find('-') < start ? -1 : 1;
}

}  // namespace

// Too much time is cut to the highest value, too little is refused: for minutes, 40000 gives 32767
// and -40000 halts.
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

namespace {

// One character of UTF-8 from the start of a text that is not empty: its
// code point and its bytes, or a malformed sequence of one byte (an
// overlong form, a surrogate, a byte out of place, a sequence cut short).
struct Utf8Char {
  char32_t code;
  std::size_t len;
  bool valid;
};

Utf8Char first_utf8_char(std::string_view s) {
  const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  // Leads C0 and C1 could only begin overlong forms, and those from F5 up lie beyond 10FFFF.
  std::size_t len = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
  if (len == 0 || s.size() < len) return {0, 1, false};
  // Keeps the lead's payload bits: for E2 82 AC the mask is 0F, leaving 2, and the loop builds
  // 20AC.
  char32_t code = lead & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 1, false};
    code = code << 6 | (byte(i) & 0x3F);
  }
  // Lowest code point for each length, indexed by len; E0 80 80 decodes to 0, below 800, and is
  // refused as overlong.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[len] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return {0, 1, false};
  return {code, len, true};
}

}  // namespace

// A malformed sequence is passed one byte at a time, so E2 82 with its third byte missing becomes
// two dots.
Text cp437_from_utf8(std::string_view utf8) {
  Text text;
  while (!utf8.empty() && !text.full()) {
    Utf8Char c = first_utf8_char(utf8);
    int byte = !c.valid ? -1 : c.code < 0x80 ? static_cast<int>(c.code) : unicode_to_cp437(c.code);
    text.push_back(byte < 0 ? '.' : static_cast<char>(byte));
    utf8.remove_prefix(c.len);
  }
  return text;
}

CountedText<90> printable_utf8(std::string_view utf8) {
  CountedText<90> text;
  while (!utf8.empty()) {
    Utf8Char c = first_utf8_char(utf8);
    bool control = c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0);
    std::string_view shown = c.valid && !control ? utf8.substr(0, c.len) : ".";
    // Capacity counts bytes, so the text stops before a character that would not fit whole: at 89
    // bytes a two-byte one is left out.
    if (text.size() + shown.size() > text.capacity) break;
    text += shown;
    utf8.remove_prefix(c.len);
  }
  return text;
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

// Later spaces vanish instead of staying in the last name: "MARY ANN SMITH" gives MARY and
// ANNSMITH, where split_first_word gives MARY and "ANN SMITH".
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
