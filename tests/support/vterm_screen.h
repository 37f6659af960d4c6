// A terminal for the tests to look at: libvterm fed with the bytes that a
// door, the renderer or the real binary sent, read back cell by cell.
//
// Rows and columns are 1-based, as the door counts them. A cell that was
// never written (or was erased) holds glyph 0; row_text shows it as a blank.
// Colours come back as the ANSI index the terminal was given (-1 for its
// default) and as the PC colour that index stands for, so a test can hold a
// cell against the text screen model. The terminal's answers to queries (a
// cursor position report, say) go to the reply handler.
#pragma once

#include <vterm.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

struct TerminalCell {
  char32_t glyph = 0;  // 0: nothing written here
  int fore = -1;       // ANSI colour index 0-15; -1: the default
  int back = -1;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;

  // The PC colours shown, bold counted as bright: fore 0-15, back 0-7. The
  // default colours are the PC's light grey on black.
  int pc_fore() const;
  int pc_back() const;
};

// The PC colour number of an ANSI colour index 0-15.
int pc_colour_of_ansi(int ansi_index);

class TerminalScreen {
 public:
  using ReplyHandler = std::function<void(const char* bytes, std::size_t len)>;

  TerminalScreen(int rows, int cols);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  int rows() const { return rows_; }
  int cols() const { return cols_; }

  void feed(std::string_view bytes);
  void on_reply(ReplyHandler handler) { reply_ = std::move(handler); }

  TerminalCell cell(int row, int col) const;
  std::string row_text(int row) const;  // UTF-8, trailing blanks removed
  std::pair<int, int> cursor() const;   // row, column

  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
  int bells() const { return bells_; }

 private:
  static void on_output(const char* bytes, std::size_t len, void* user);
  static int on_prop(VTermProp prop, VTermValue* value, void* user);
  static int on_bell(void* user);

  int rows_, cols_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  ReplyHandler reply_;
  bool cursor_visible_ = true;
  int cursor_shape_ = 0;
  int bells_ = 0;
};

void append_utf8(std::string& out, char32_t code_point);
