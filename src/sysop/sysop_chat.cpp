#include "sysop/sysop_chat.h"

#include "door/door_context.h"
#include "door/door_input.h"
#include "door/door_output.h"
#include "platform/pc/console.h"
#include "platform/pc/text_screen.h"

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kDel = 127;
constexpr std::uint8_t kReturn = 13;
// A line holds 75 characters; a word that reaches past them moves on.
constexpr int kLastChatColumn = 75;
constexpr std::uint16_t kCallerColour = 14;  // yellow
constexpr std::uint16_t kSysopColour = 9;    // light blue

void write_char(std::uint8_t ch) {
  char c = static_cast<char>(ch);
  door_write(std::string_view(&c, 1));
}

}  // namespace

void sysop_chat() {
  door_write_line("");
  set_fore_colour(12);
  door_write_line("Chat mode enabled. ESC exits.");
  set_fore_colour(kSysopColour);
  bool last_remote = false;
  int wrap_column = 0;  // just after the last space on this line; 0 for none
  Text word;            // typed since the last space or line end

  std::uint8_t key;
  do {
    key = door_read_key();
    if (key == kDel) key = kBackspace;  // the Backspace of today's terminals
    bool remote = door.last_key_remote != 0;
    if (remote != last_remote) {
      set_fore_colour(remote ? kCallerColour : kSysopColour);
      last_remote = remote;
    }
    write_char(key);
    if (key == kBackspace) {
      door_write(" \b");
      if (!word.empty()) word.pop_back();
    } else if (key == kReturn) {
      door_write("\n");
      wrap_column = 0;
      word.clear();
    } else if (key == ' ') {
      wrap_column = console().where_x();
      word.clear();
    } else {
      word.push_back(static_cast<char>(key));
    }

    if (console().where_x() > kLastChatColumn) {
      if (wrap_column != 0) {
        // Take the unfinished word off this line and start the next with it.
        while (console().where_x() > wrap_column) door_write("\b \b");
        door_write_line("");
        door_write(word);
      } else {
        door_write_line("");
      }
    }
  } while (key != kEsc);
  set_fore_colour(door.default_fore);
}
