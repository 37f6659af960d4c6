#include "page/page_support.h"

#include <vterm.h>

#include "comm/port.h"
#include "door/door_context.h"
#include "page/page_counter.h"
#include "page/page_screen.h"
#include "page/page_settings.h"
#include "platform/pc/colours.h"
#include "platform/pc/text_screen.h"

namespace {

int pc_colour(const VTermColor& c, int fallback) {
  if (!VTERM_COLOR_IS_INDEXED(&c) || VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c))
    return fallback;
  return c.indexed.idx < 8 ? kAnsiToPcColour[c.indexed.idx] : kAnsiToPcColour[c.indexed.idx - 8] + 8;
}

// Code page 437's upper half reaches vterm as private-use code points, so a
// cell hands back the very byte the door sent.
constexpr char32_t kHighHalf = 0xE000;

void append_utf8(std::string& out, char32_t cp) {
  out += static_cast<char>(0xE0 | (cp >> 12));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

}  // namespace

CallerScreen::CallerScreen(const std::string& bytes) : vt_(vterm_new(25, 80)) {
  vterm_set_utf8(vt_, 1);
  VTermScreen* screen = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen, 1);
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
  vterm_input_write(vt_, fed.data(), fed.size());
}

CallerScreen::~CallerScreen() { vterm_free(vt_); }

ShownCell CallerScreen::cell(int col, int row) const {
  VTermScreenCell c;
  vterm_screen_get_cell(vterm_obtain_screen(vt_), VTermPos{row - 1, col - 1}, &c);
  int fore = pc_colour(c.fg, 7);
  if (c.attrs.bold && fore < 8) fore += 8;
  std::uint32_t cp = c.chars[0];
  std::uint8_t ch = cp == 0 ? ' ' : static_cast<std::uint8_t>(cp >= kHighHalf ? cp - kHighHalf : cp);
  return {ch, fore, pc_colour(c.bg, 0)};
}

std::string CallerScreen::row_text(int row) const {
  std::string s;
  for (int col = 1; col <= 80; ++col) s.push_back(static_cast<char>(cell(col, row).ch));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

ShownCell local_cell(const TextScreen& screen, int col, int row) {
  Cell c = screen.cell(col, row);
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
  sysop_answered = false;
}

void PageTest::console_window_above_status() { pc_.screen.set_window(1, 1, 80, 24); }

