/*
 * Replays the bytes the door sent through a terminal emulator and reads its cells back as PC
 * characters and colours, the same form in which a cell of the local screen is returned, so tests
 * can compare the two sides. The fixture's constructor fills in the shared call record and resets
 * the page settings, counter record and chat reason, which are globals that would otherwise carry
 * over from one test to the next.
 */
#include "page/page_support.h"

#include "comm/port.h"
#include "door/door_context.h"
#include "page/page_counter.h"
#include "page/page_screen.h"
#include "page/page_settings.h"
#include "platform/pc/text_screen.h"

namespace {

// Code page 437's upper half reaches the terminal as private-use code
// points, so a cell hands back the very byte the door sent.
constexpr char32_t kHighHalf = 0xE000;

}  // namespace

CallerScreen::CallerScreen(const std::string& bytes) : terminal_(25, 80) {
  std::string fed;
  for (char c : bytes) {
    auto b = static_cast<std::uint8_t>(c);
    if (b == '\f')
      fed += "\x1b[2J\x1b[H";
    else if (b >= 0x80)
      append_utf8(fed, kHighHalf + b);
    else
      fed += c;
  }
  terminal_.feed(fed);
}

ShownCell CallerScreen::cell(int col, int row) const {
  TerminalCell c = terminal_.cell(row, col);
  char32_t glyph = c.glyph == 0 ? U' ' : c.glyph;
  // Byte 0xB3 went in as U+E0B3 and comes back as 0xB3; ASCII lies below the offset and stays as
  // it is.
  if (glyph >= kHighHalf) glyph -= kHighHalf;
  return {static_cast<std::uint8_t>(glyph), c.pc_fore(), c.pc_back()};
}

std::string CallerScreen::row_text(int row) const {
  std::string s;
  for (int col = 1; col <= 80; ++col) s.push_back(static_cast<char>(cell(col, row).ch));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

ShownCell local_cell(const TextScreen& screen, int col, int row) {
  Cell c = screen.cell(col, row);
  // Attribute 0x1E gives foreground 14 and background 1; the mask 0x07 drops the top bit, so the
  // background stays within 0-7.
  return {c.ch, c.attr & 0x0F, (c.attr >> 4) & 0x07};
}

PageTest::PageTest() {
  door.user_first_name = "JOHN";
  door.user_last_name = "SMITH";
  door.sysop_first_name = "ZENTO";
  door.sysop_last_name = "MARLU";
  door.time_limit_minutes = 60;
  door.local_mode = 1;
  door.ansi_colour = 1;
  console_window_above_status();
  page_settings = PageSettings{};
  page_counter = PageCounterRecord{};
  chat_reason.clear();
}

void PageTest::console_window_above_status() { pc_.screen.set_window(1, 1, 80, 24); }

bool run_page_screen() {
  read_chat_reason();
  return page_the_sysop();
}
