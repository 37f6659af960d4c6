// What the page door's tests share: a caller on line through the FOSSIL
// driver, a known caller and sysop, and the caller's terminal rendered from
// the bytes the door sent.
#pragma once

#include <cstdint>
#include <string>

#include "support/test_pc.h"
#include "support/vterm_screen.h"

// One cell of a screen: the character and the PC colours it shows.
struct ShownCell {
  std::uint8_t ch;
  int fore;  // 0-15
  int back;  // 0-7
};

// The caller's ANSI terminal: an 80 by 25 screen fed with the door's bytes.
// A form feed clears the screen and homes the cursor, as BBS terminals do.
class CallerScreen {
 public:
  explicit CallerScreen(const std::string& bytes);

  ShownCell cell(int col, int row) const;  // 1-based
  std::string row_text(int row) const;     // trailing blanks removed

 private:
  TerminalScreen terminal_;
};

ShownCell local_cell(const TextScreen& screen, int col, int row);

// The paging screen whole, its two halves without the log entry between;
// true when the sysop broke in.
bool run_page_screen();

class PageTest : public DoorTest {
 protected:
  PageTest();

  // The door core's window above the status line, as door_start leaves it.
  void console_window_above_status();

  const std::string& caller_got() const { return pc_.fossil.sent; }
};
