#include "door/caller_terminal.h"

#include <cstdint>

#include "comm/port.h"
#include "door/door_context.h"
#include "door/door_input.h"
#include "door/door_text.h"
#include "platform/pc/pc.h"

namespace {

// The setting was neither word that forces a character set.
bool ask_terminal_charset = true;

// The host setting's value, upper-cased; empty when unset.
Text setting_word(std::string_view name) {
  Text value;
  if (!pc().process->get_env(name, value)) return Text();
  return upper_copy(value);
}

// CR, U+2588 FULL BLOCK as UTF-8, the cursor position request; then CR,
// blanks over the most the block drew (three CP437 characters) and CR. The
// terminal answers where its cursor stood at the request, so the blanks go
// in the same write: the door's next screen never waits on a second one.
constexpr std::uint8_t kProbe[] = {13, 0xE2, 0x96, 0x88, 27, '[', '6', 'n', 13, ' ', ' ', ' ', 13};
constexpr std::uint16_t kUtf8Column = 2;  // one cell past column 1
constexpr unsigned kAnswerWaitMs = 500;

// The terminal's answer, ESC [ row ; column R, taken a byte at a time as the
// bytes come; anything else before it (a key typed early) is passed over.
class CursorReport {
 public:
  bool done() const { return state_ == State::Done; }
  bool begun() const { return state_ != State::Idle && state_ != State::Done; }
  std::uint16_t column() const { return column_; }

  void take(std::uint8_t b) {
    if (b == 27) {
      state_ = State::Esc;
      return;
    }
    switch (state_) {
      case State::Esc: state_ = b == '[' ? State::Row : State::Idle; break;
      case State::Row:
        if (b == ';') {
          state_ = State::Column;
          column_ = 0;
        } else if (!is_digit(b)) {
          state_ = State::Idle;
        }
        break;
      case State::Column:
        if (b == 'R')
          state_ = State::Done;
        else if (is_digit(b) && column_ < 1000)
          column_ = static_cast<std::uint16_t>(column_ * 10 + (b - '0'));
        else
          state_ = State::Idle;
        break;
      default: break;
    }
  }

 private:
  enum class State : std::uint8_t { Idle, Esc, Row, Column, Done };
  static bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }
  State state_ = State::Idle;
  std::uint16_t column_ = 0;
};

// Sleeps in the host's wait for the caller's bytes, taking them as they
// come, until the answer is whole, the half second is up or the caller is
// gone. Once an answer has begun, each of its bytes may take a round trip
// to follow the one before (kLateAnswerMs), so that no piece of it is left
// for the key wait. Bytes after the answer stay on the line.
CursorReport await_cursor_report() {
  CursorReport report;
  unsigned left = kAnswerWaitMs;
  for (;;) {
    // The carrier first: the internal driver's receive ring is filled
    // when the UART is next looked at.
    if (!has_carrier()) break;
    std::uint8_t ch;
    bool came = false;
    while (!report.done() && input_waiting()) {
      receive_byte(ch);
      report.take(ch);
      came = true;
    }
    if (came && report.begun()) left = kLateAnswerMs;
    if (report.done() || left == 0) break;
    left -= pc().clock->pause_for_line_ms(left);
  }
  return report;
}

}  // namespace

void read_caller_terminal_settings() {
  Text charset = setting_word("TINDREL_CALLER_CHARSET");
  ask_terminal_charset = charset != "UTF8" && charset != "CP437";
  door.caller_utf8 = charset == "UTF8" ? 1 : 0;
  door.caller_ansi_clear = setting_word("TINDREL_CALLER_CLEAR") == "FF" ? 0 : 1;
}

void tell_caller_charset() {
  if (door.local_mode || !ask_terminal_charset) return;
  if (door.named_charset != 0) {
    door.caller_utf8 = door.named_charset == 2 ? 1 : 0;
    return;
  }
  if (!has_carrier()) return;
  for (std::uint8_t b : kProbe) send_byte(b);
  CursorReport report = await_cursor_report();
  door.caller_utf8 = report.done() && report.column() == kUtf8Column ? 1 : 0;
  if (!report.done()) await_late_answer();
}
