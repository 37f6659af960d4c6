#include "page/colour_coded.h"

#include "door/door_output.h"
#include "platform/pc/text.h"

namespace {

// The two characters after a bar as a colour number: blanks in front are
// skipped and what follows must be all digits; anything else (a letter, a
// blank after the digit, a sign, nothing at all) is colour 0.
std::uint16_t code_colour(std::string_view digits) {
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::uint16_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = static_cast<std::uint16_t>(n * 10 + (c - '0'));
  }
  return n;
}

}  // namespace

void write_colour_coded(std::string_view text) {
  Text message;
  if (text.empty() || text.front() != '|') message = "|15";
  message += text;

  std::size_t len = message.size();
  std::size_t p = 0;  // 0-based
  for (;;) {
    if (p < len && message[p] == '|') {
      std::string_view code = message.view().substr(p + 1, 2);
      set_fore_colour(code_colour(code));
      p += 3;
    }
    // The character right after a code is always text, even another bar.
    if (p < len) door_write(message.view().substr(p, 1));
    if (p + 1 >= len) return;
    ++p;
  }
}
