/*
 * Passes console output to the machine's text screen and key calls to its keyboard, and builds
 * line input with echo from the two.
 */
#include "platform/pc/console.h"

#include "platform/pc/pc.h"
#include "platform/pc/text_screen.h"

TextScreen& console() { return *pc().screen; }

void con_write(std::string_view text) { console().write(text); }

void con_write_line(std::string_view text) {
  console().write(text);
  console().write("\r\n");
}

bool con_key_pressed() { return pc().keyboard->key_pressed(); }

bool con_key_pressed_now() { return pc().keyboard->key_pressed_now(); }

bool con_key_within(unsigned tests, unsigned& done) {
  // Zero tests still count as one, so done is at least 1 here.
  if (tests <= 1) {
    done = 1;
    return con_key_pressed();
  }
  done = pc().keyboard->idle_key_tests(tests);
  return pc().keyboard->key_waiting();
}

std::uint8_t con_read_key() { return pc().keyboard->read_key(); }

void con_read_line(Text& line) {
  line.clear();
  for (;;) {
    std::uint8_t k = con_read_key();
    if (k == 13) break;
    if (k == 0) {
      // Left unread, the code would pass for a typed character: F1's 59 would become a semicolon.
      con_read_key();  // the scan code of an extended key
      continue;
    }
    if (k == 8) {
      if (!line.empty()) {
        line.pop_back();
        con_write("\b \b");
      }
      continue;
    }
    if (k < 32 && k != 9) continue;
    // A full line drops the key unechoed, so screen and line agree; Enter and backspace still
    // work.
    if (line.full()) continue;
    line.push_back(static_cast<char>(k));
    console().write_char(k);
  }
  con_write("\r\n");
}
