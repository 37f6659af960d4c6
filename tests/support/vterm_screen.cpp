/*
 * Feeds terminal bytes to libvterm and reads the resulting screen back in 1-based coordinates.
 * While feed is parsing, libvterm calls the static callbacks, which get the object back from the
 * user pointer and then update the cursor state, count bells or pass answers to the reply handler.
 * Cell and cursor reads ask libvterm each time, so no copy of the screen is kept here.
 */
#include "support/vterm_screen.h"

#include "platform/pc/colours.h"

namespace {

// Gives -1 for a default colour and also for a direct RGB one, which has no index to report.
int colour_index(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1;
}

}  // namespace

// Bright indices reuse the dark entry plus 8: 9 becomes kAnsiToPcColour[1] + 8. The index must not
// be negative, so pc_fore and pc_back handle -1 before calling.
int pc_colour_of_ansi(int ansi_index) {
  return ansi_index < 8 ? kAnsiToPcColour[ansi_index] : kAnsiToPcColour[ansi_index - 8] + 8;
}

int TerminalCell::pc_fore() const {
  int pc = fore < 0 ? 7 : pc_colour_of_ansi(fore);
  // Bold lifts dark colours only: a bold default gives 7 + 8 = 15, while 12 stays 12.
  return bold && pc < 8 ? pc + 8 : pc;
}

int TerminalCell::pc_back() const { return back < 0 ? 0 : pc_colour_of_ansi(back); }

TerminalScreen::TerminalScreen(int rows, int cols)
    : rows_(rows), cols_(cols), vt_(vterm_new(rows, cols)) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &TerminalScreen::on_output, this);
  screen_ = vterm_obtain_screen(vt_);
  callbacks_.settermprop = &TerminalScreen::on_prop;
  callbacks_.bell = &TerminalScreen::on_bell;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  // Resetting after the callbacks are set lets the initial cursor properties reach on_prop.
  vterm_screen_reset(screen_, 1);
}

TerminalScreen::~TerminalScreen() { vterm_free(vt_); }

void TerminalScreen::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void TerminalScreen::on_output(const char* bytes, std::size_t len, void* user) {
  auto* self = static_cast<TerminalScreen*>(user);
  if (self->reply_) self->reply_(bytes, len);
}

int TerminalScreen::on_prop(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<TerminalScreen*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean;
  if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = value->number;
  return 1;
}

int TerminalScreen::on_bell(void* user) {
  ++static_cast<TerminalScreen*>(user)->bells_;
  return 1;
}

TerminalCell TerminalScreen::cell(int row, int col) const {
  VTermScreenCell c;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
  TerminalCell t;
  // Only the first code point is kept; combining marks are dropped.
  t.glyph = c.chars[0];
  t.fore = colour_index(c.fg);
  t.back = colour_index(c.bg);
  t.bold = c.attrs.bold != 0;
  t.underline = c.attrs.underline != 0;
  t.reverse = c.attrs.reverse != 0;
  t.blink = c.attrs.blink != 0;
  return t;
}

std::string TerminalScreen::row_text(int row) const {
  std::string s;
  for (int col = 1; col <= cols_; ++col) {
    char32_t g = cell(row, col).glyph;
    append_utf8(s, g == 0 ? U' ' : g);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::pair<int, int> TerminalScreen::cursor() const {
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return {p.row + 1, p.col + 1};
}

// U+2500 takes the three-byte branch and becomes E2 94 80.
void append_utf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (u >> 18)));
    out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}
