#include "door/door_input.h"

#include "comm/port.h"
#include "door/caller_line.h"
#include "door/door_context.h"
#include "door/door_output.h"
#include "door/status_line.h"
#include "platform/pc/console.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"
#include "platform/pc/scan_codes.h"

namespace {
// How long each byte of a caller's escape sequence may take to follow the
// one before it: on a line that speaks telnet it may come in a later packet
// (a client that sends the ESC alone, Nagle's algorithm holding the rest for
// a round trip, a slow link that spreads the bytes); elsewhere it comes with
// it.
constexpr unsigned kSequenceMs = 20;
constexpr unsigned kTelnetSequenceMs = 300;
// Within the window after an unanswered character-set question, the caller's
// first ESC may be the answer's: it and each byte after it may wait
// kLateAnswerMs for the next.
constexpr std::int32_t kLateAnswerWindowMs = 5000;
constexpr std::int32_t kMsPerDay = 24 * 60 * 60 * 1000;
// The most parameter and intermediate bytes a sequence from the caller is
// allowed before it is given up.
constexpr int kMaxSequenceBytes = 16;

std::int32_t ms_of_day(const DateTime& t) {
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

// True once, for the caller's first ESC within the window.
bool take_late_answer_due() {
  if (door.late_answer_until_ms < 0) return false;
  std::int32_t left =
      (door.late_answer_until_ms - ms_of_day(pc().clock->now()) + kMsPerDay) % kMsPerDay;
  door.late_answer_until_ms = -1;
  return left <= kLateAnswerWindowMs;
}

// The status line is refreshed on the first pass of a wait and then every
// 1000 passes.
constexpr unsigned kPassesPerRefresh = 1000;

ExtendedKeyHook extended_key_hook = nullptr;

// The caller's bytes enter the door here, through either driver, so a
// UTF-8 caller's characters become the PC's bytes here too.
Utf8ToCp437 caller_utf8_keys;

}  // namespace

void set_extended_key_hook(ExtendedKeyHook hook) { extended_key_hook = hook; }

void await_late_answer() {
  door.late_answer_until_ms = (ms_of_day(pc().clock->now()) + kLateAnswerWindowMs) % kMsPerDay;
}

bool take_port_char(std::uint8_t& ch) {
  while (input_waiting()) {
    receive_byte(ch);
    if (!door.caller_utf8) return true;
    int b = caller_utf8_keys.take(ch);
    if (b >= 0) {
      ch = static_cast<std::uint8_t>(b);
      return true;
    }
  }
  return false;
}

void check_carrier() {
  if (!door.local_mode && !has_carrier()) end_call_without_carrier();
}

void await_local_key() {
  unsigned tests = 1;
  do {
    // Only a line that is open has a carrier to lose: the help asked for
    // on the command line comes before the line is.
    if (port_layer.port_open_ok) check_carrier();
  } while (!con_key_within(kPassesPerRefresh, tests));
}

bool door_key_waiting() { return (!door.local_mode && input_waiting()) || con_key_pressed(); }

namespace {

// The key tests from this pass's through the next pass that refreshes the
// status line (the whole stretch when none is due): an idle stretch sleeps
// through them in one wait. While nothing has come since the last refresh,
// the refreshes that would draw the same text again (the caller's time
// ticks once a second) are slept through as well, up to the first one due
// after the text changes.
unsigned idle_stretch(unsigned passes, bool shown_is_current) {
  if (!door.status_line_enabled) return 0xFFFFFFFFu;
  unsigned to_refresh = (kPassesPerRefresh + 1 - passes) % kPassesPerRefresh;
  if (to_refresh == 0) to_refresh = kPassesPerRefresh;
  std::uint64_t test_ns = pc().keyboard->key_test_ns();
  if (to_refresh == 1 || !shown_is_current || test_ns == 0) return to_refresh;
  std::uint64_t change_ns = std::uint64_t{status_line_ms_to_change()} * 1000000;
  std::uint64_t tests = (change_ns + test_ns - 1) / test_ns;
  if (tests <= to_refresh) return to_refresh;
  std::uint64_t periods = (tests - to_refresh + kPassesPerRefresh - 1) / kPassesPerRefresh;
  return static_cast<unsigned>(to_refresh + periods * kPassesPerRefresh);
}

}  // namespace

std::uint8_t wait_key() {
  unsigned passes = 0;
  // The status line shows what a refresh would draw now, but for the clock.
  bool shown_is_current = false;
  std::uint8_t key = 0;
  door.last_key_remote = 0;
  for (;;) {
    // A key read inside this wait (a hot key's chat) may have left the key
    // that followed its ESC: it is the next key, before anything newer.
    if (door.pending_key != 0) {
      key = door.pending_key;
      door.pending_key = 0;
      return key;
    }
    bool byte_taken = false;
    check_carrier();
    if (!door.local_mode) {
      std::uint8_t ch;
      if (take_port_char(ch)) {
        key = ch;
        door.last_key_remote = 1;
        byte_taken = true;
      }
    }
    // The key test. When nothing came from the caller, this pass and the
    // empty passes after it are one wait, which a key, the caller's bytes or
    // a hang-up end at once; it counts as the key tests it lasted. A byte
    // that gave no key (a NUL) may have others behind it in the port's ring,
    // which that wait would not see: the test then does not wait.
    unsigned tests = 1;
    bool pressed =
        key == 0 && byte_taken
            ? con_key_pressed_now()
            : con_key_within(key == 0 ? idle_stretch(passes, shown_is_current) : 1, tests);
    if (pressed) {
      shown_is_current = false;
      key = con_read_key();
      if (key == 0 && con_key_pressed()) {
        key = con_read_key();
        if (extended_key_hook != nullptr) extended_key_hook(key);
        if (key == kScanUp) {
          door.time_adjust_minutes = static_cast<std::int16_t>(door.time_adjust_minutes + 2);
          key = 0;
        } else if (key == kScanDown) {
          door.time_adjust_minutes = static_cast<std::int16_t>(door.time_adjust_minutes - 2);
          key = 0;
        }
      }
    }
    if (door.status_line_enabled) {
      passes = (passes + tests % kPassesPerRefresh) % kPassesPerRefresh;
      if (passes == 1) {
        refresh_status_line();
        shown_is_current = true;
      }
    }
    if (key != 0) return key;
  }
}

namespace {

// True when the next byte of a sequence is there within ms; the wait ends
// as soon as a caller's byte comes.
bool sequence_byte_within(unsigned ms) {
  while (!door_key_waiting()) {
    if (ms == 0) return false;
    ms -= pc().clock->pause_for_line_ms(ms);
  }
  return true;
}

// Control sequence bytes: parameters and intermediates, then the final one.
bool inner_sequence_byte(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool final_sequence_byte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

std::uint8_t arrow_key(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return 5;
    case 'B': return 24;
    case 'C': return 4;
    case 'D': return 19;
    default: return 0;
  }
}

// After ESC [ (or ESC O): one key, or nothing. The arrows, with at most one
// digit before the letter, give their keys; any other sequence (a modified
// arrow ESC [ 1 ; 5 A, a function key ESC [ 1 5 ~ or ESC O P, the terminal's
// answer ESC [ 12 ; 40 R) is dropped whole, its bytes taken as they come,
// each within gap_ms of the last (a late answer's within kLateAnswerMs). A
// sequence whose next byte does not come in time is dropped as far as it
// came.
std::uint8_t read_sequence(unsigned gap_ms) {
  int inner = 0;
  bool one_digit = true;
  for (;;) {
    if (!sequence_byte_within(gap_ms)) return 0;
    std::uint8_t b = wait_key();
    if (final_sequence_byte(b)) {
      if (b == 'R') door.late_answer_until_ms = -1;
      return one_digit ? arrow_key(b) : 0;
    }
    if (!inner_sequence_byte(b) || ++inner > kMaxSequenceBytes) return 0;
    one_digit = inner == 1 && b >= '1' && b <= '9';
  }
}

}  // namespace

std::uint8_t door_read_key() {
  door.lines_since_input = 1;
  std::uint8_t result;
  do {
    if (door.pending_key != 0) {
      result = door.pending_key;
      door.pending_key = 0;
      continue;
    }
    std::uint8_t k = wait_key();
    bool remote = door.last_key_remote != 0;
    if (k == 14) k = 1;  // Ctrl-N is dropped like Ctrl-A
    // Time for the rest of an escape sequence from the caller to arrive.
    pc().clock->pause_ms(kSequenceMs);
    result = k;
    if (k != 27) continue;
    // The sysop's keys come whole: only the caller's sequence is waited for.
    unsigned gap = !remote ? 0 : port_speaks_telnet() ? kTelnetSequenceMs : kSequenceMs;
    unsigned first = gap > kSequenceMs ? gap - kSequenceMs : 0;
    if (remote && take_late_answer_due()) first = gap = kLateAnswerMs;
    if (!sequence_byte_within(first)) continue;
    std::uint8_t k2 = wait_key();
    if (k2 == '[' || k2 == 'O') {
      result = read_sequence(gap);
    } else {
      door.pending_key = k2;
    }
  } while (result == 0 || result == 1);
  return result;
}

void more_prompt() {
  door_write("<More>");
  door_read_key();
  door_write("\b\b\b\b\b\b");
  con_write("      \b\b\b\b\b\b");
}
