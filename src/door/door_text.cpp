/*
 * Makes outside text displayable, turns it into numbers, and reports fatal errors. The number
 * functions all end in parse_door_number; door_number drops its verdict, so through it a malformed
 * text and a real 0 look the same.
 */
#include "door/door_text.h"

#include "platform/pc/console.h"
#include "platform/pc/pc.h"
#include "platform/pc/runtime.h"

void halt_with_error(std::string_view message, int exit_status) {
  con_write("\a\a");
  Text line = "ERROR: ";
  line += message;
  con_write_line(line);
  note_stop_message(line);
  con_write("\a\a");
  pc().clock->pause_ms(2000);
  halt(exit_status);
}

Text upper_copy(std::string_view text) {
  Text t = text;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] >= 'a' && t[i] <= 'z') t[i] = static_cast<char>(t[i] - 32);
  return t;
}

char printable_char(char c) {
  // Where char is signed, bytes 128-255 would compare as less than 32 and become dots; the
  // unsigned copy keeps them.
  auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127 ? '.' : c;
}

Text printable_copy(std::string_view text) {
  Text t = text;
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = printable_char(t[i]);
  return t;
}

Text line_named(int line, std::string_view what) {
  Text t = "line ";
  t += int_text(static_cast<unsigned>(line));
  t += " (";
  t += what;
  t += ")";
  return t;
}

bool parse_door_number(std::string_view t, std::int32_t& value) {
  // Set before any return, so a refused text leaves 0, which door_number passes on unchecked.
  value = 0;
  while (!t.empty() && t[0] == ' ') t.remove_prefix(1);
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  bool hex = !t.empty() && t[0] == '$';
  if (hex) t.remove_prefix(1);
  // Spaces, a sign or "$" with no digit after them are not a number.
  if (t.empty()) return false;
  std::uint32_t n = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return false;
    // Unsigned, so too many digits wrap instead of being undefined: 4294967297 gives 1.
    n = n * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
  }
  // The sign comes before the "$": "-$10" gives -16, while "$-10" is refused. "-1" sets all 32
  // bits, which number_word stores as 65535.
  value = static_cast<std::int32_t>(negative ? 0U - n : n);
  return true;
}

std::int32_t door_number(std::string_view t) {
  std::int32_t value;
  parse_door_number(t, value);
  return value;
}

std::uint32_t number_long(std::string_view text) {
  return static_cast<std::uint32_t>(door_number(text));
}

std::uint16_t number_word(std::string_view text) {
  return static_cast<std::uint16_t>(door_number(text));
}

std::uint8_t number_byte(std::string_view text) {
  return static_cast<std::uint8_t>(door_number(text));
}
