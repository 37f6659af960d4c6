#include "door/line_editor.h"

#include "door/door_context.h"
#include "door/door_input.h"
#include "door/door_output.h"
#include "door/door_text.h"

namespace {
constexpr std::uint8_t kDel = 127;
}  // namespace

std::uint8_t read_input_char() {
  std::uint8_t ch = door_read_key();
  // Today's terminals send DEL for their Backspace key.
  if (ch == kDel) ch = 8;
  // Backspace and Enter edit the line and a Tab is kept, as the line always
  // took them. A byte above ASCII is a character of the code page when a
  // UTF-8 caller typed it (the key wait read it from its UTF-8); from
  // anyone else it is no key a caller types.
  if (ch == 8 || ch == 9 || ch == 13) return ch;
  if (ch > 127) return door.caller_utf8 && door.last_key_remote ? ch : '.';
  return static_cast<std::uint8_t>(printable_char(static_cast<char>(ch)));
}

Text next_stacked_piece() {
  std::string_view rest = door.stacked_input.view();
  if (rest.empty()) return Text();
  std::size_t semi = rest.find(';');
  if (semi == std::string_view::npos) {
    Text piece = rest;
    door.stacked_input.clear();
    return piece;
  }
  Text piece = rest.substr(0, semi);
  door.stacked_input = Text(rest.substr(semi + 1));
  return piece;
}

Text door_read_line() {
  door.lines_since_input = 1;
  Text result = next_stacked_piece();
  if (!result.empty()) {
    door_write(result);
  } else {
    for (;;) {
      std::uint8_t ch = read_input_char();
      if (ch == 13) break;
      if (ch == 8) {
        if (!result.empty()) {
          result.pop_back();
          door_write("\b \b");
        }
        continue;
      }
      result.push_back(static_cast<char>(ch));
      char echo = static_cast<char>(ch);
      door_write(std::string_view(&echo, 1));
    }
    if (result.view().find(';') != std::string_view::npos) {
      door.stacked_input = result;
      result = next_stacked_piece();
    }
  }
  door_write_line("");
  return result;
}
