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
// How long the rest of a caller's escape sequence may take to follow the
// ESC: on a line that speaks telnet it may come in a later packet (a client
// that sends the ESC alone, Nagle's algorithm holding the rest for a round
// trip); elsewhere it comes with it.
constexpr unsigned kSequenceMs = 20;
constexpr unsigned kTelnetSequenceMs = 300;
// The most parameter bytes a sequence from the caller is allowed.
constexpr int kMaxSequenceBytes = 16;

// The status line is refreshed on the first pass of a wait and then every
// 1000 passes.
constexpr unsigned kPassesPerRefresh = 1000;

ExtendedKeyHook extended_key_hook = nullptr;

// The caller's bytes enter the door here, through either driver, so a
// UTF-8 caller's characters become the PC's bytes here too.
Utf8ToCp437 caller_utf8_keys;

}  // namespace

void set_extended_key_hook(ExtendedKeyHook hook) { extended_key_hook = hook; }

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
    if (!door.local_mode) {
      if (!has_carrier()) end_call_without_carrier();
      std::uint8_t ch;
      if (take_port_char(ch)) {
        key = ch;
        door.last_key_remote = 1;
      }
    }
    // The key test. When nothing came from the caller, this pass and the
    // empty passes after it are one wait, which a key, the caller's bytes or
    // a hang-up end at once; it counts as the key tests it lasted.
    unsigned tests = 1;
    if (con_key_within(key == 0 ? idle_stretch(passes, shown_is_current) : 1, tests)) {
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
    if (k == 27 && remote && !door_key_waiting() && port_speaks_telnet())
      pc().clock->pause_for_line_ms(kTelnetSequenceMs - kSequenceMs);
    if (k == 27 && door_key_waiting()) {
      std::uint8_t k2 = wait_key();
      if (k2 == '[') {
        k2 = wait_key();
        if (k2 >= '1' && k2 <= '9' && door_key_waiting()) k2 = wait_key();
        // A longer sequence (ESC [ 1 ; 5 A, or a terminal's late answer to
        // the cursor-position question, ESC [ 12 ; 40 R) is dropped whole:
        // its parameters and intermediates up to the final byte, as far as
        // they have come, are taken with it rather than typed as text.
        bool longer = false;
        for (int n = 0; k2 >= 0x20 && k2 <= 0x3F && n < kMaxSequenceBytes && door_key_waiting();
             ++n) {
          k2 = wait_key();
          longer = true;
        }
        if (longer) k2 = 0;
        switch (k2) {
          case 'A': result = 5; break;
          case 'B': result = 24; break;
          case 'C': result = 4; break;
          case 'D': result = 19; break;
          default: result = 0; break;  // an unknown sequence is dropped whole
        }
      } else {
        result = 27;
        door.pending_key = k2;
      }
    } else {
      result = k;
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
