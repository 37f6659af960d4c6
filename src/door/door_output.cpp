#include "door/door_output.h"

#include "comm/port.h"
#include "door/door_context.h"
#include "door/local_colour.h"
#include "platform/pc/colours.h"
#include "platform/pc/console.h"
#include "platform/pc/cp437.h"
#include "platform/pc/text_screen.h"

namespace {

PagePause page_pause = nullptr;

// The local copy of a text: in quiet mode the caller keeps the bells, the
// console does not ring.
void write_local(std::string_view text) {
  if (!door.quiet_mode) {
    con_write(text);
    return;
  }
  for (char c : text)
    if (c != 7) console().write_char(static_cast<std::uint8_t>(c));
}

}  // namespace

void set_page_pause(PagePause pause) { page_pause = pause; }

// A UTF-8 caller gets each glyph byte above ASCII as its character; control
// bytes, ASCII and so every ANSI sequence go as they are.
void transmit_char(std::uint8_t ch) {
  if (!door.caller_utf8 || ch < 0x80) {
    send_byte(ch);
    return;
  }
  const Utf8Glyph& glyph = cp437_utf8(ch);
  for (std::uint8_t i = 0; i < glyph.len; ++i) send_byte(static_cast<std::uint8_t>(glyph.bytes[i]));
}

void transmit_text(std::string_view text) {
  for (char c : text) transmit_char(static_cast<std::uint8_t>(c));
}

void door_write(std::string_view text) {
  if (!door.local_mode) transmit_text(text);
  write_local(text);
}

void door_write_line(std::string_view text) {
  if (!door.local_mode) {
    // The caller's copy is one counted text: a line of 254 or 255 characters
    // loses part or all of its line end, as the caller has always seen it.
    Text joined = text;
    joined += "\r\n";
    transmit_text(joined);
  }
  write_local(text);
  con_write("\r\n");
  if (++door.lines_since_input == 24) {
    door.lines_since_input = 1;
    if (page_pause != nullptr) page_pause();
  }
}

void door_clear_screen() {
  if (!door.local_mode) {
    transmit_char(12);
    // Terminals of today ignore the form feed; ESC [2J clears and ESC [H
    // homes them. The door's cursor moves take ANSI on every caller's
    // terminal already, so the clear does too, unless the sysop asks for
    // the form feed alone.
    if (door.caller_ansi_clear) transmit_text("\x1b[2J\x1b[H");
  }
  console().clear_window();
  door.lines_since_input = 1;
}

void door_goto(std::uint8_t x, std::uint8_t y) {
  console().goto_xy(x, y);
  if (door.local_mode) return;
  Text seq = "\x1b[";
  seq += number_text(y);
  seq += ";";
  seq += number_text(x);
  seq += "f";
  transmit_text(seq);
}

void door_clear_to_line_end() {
  if (!door.local_mode) transmit_text("\x1b[K");
  console().clear_to_eol();
}

// Colour numbers above 15 follow the PC attribute byte: the low four bits
// are the colour and 128 is blink, on both screens (140 is light red,
// blinking; the caller gets the blink as SGR 5).
void set_fore_colour(std::uint16_t n) {
  if (!door.ansi_colour) return;
  set_local_fore(n);
  door.current_fore = static_cast<std::uint8_t>(n);
  if (door.local_mode) return;
  // The bright colours are the bold form of the dark ones.
  Text seq = (n & 0x08) ? "\x1b[1;" : "\x1b[0;";
  seq += int_text(30 + kPcToAnsiColour[n & 0x07]);
  if (n & 0x80) seq += ";5";
  seq += "m";
  transmit_text(seq);
}

void set_back_colour(std::uint16_t n) {
  if (!door.ansi_colour) return;
  if (n > 7) n = static_cast<std::uint16_t>(n - 8);  // bright backgrounds fall back to dark
  n &= 7;
  set_local_back(n);
  door.current_back = static_cast<std::uint8_t>(n);
  if (door.local_mode) return;
  Text seq = "\x1b[";
  seq += int_text(40 + kPcToAnsiColour[n]);
  seq += "m";
  transmit_text(seq);
}
