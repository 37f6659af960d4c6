// The key wait: keys from both sides, escape sequences, the sysop's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "comm/port.h"
#include "door/door_context.h"
#include "door/door_input.h"
#include "door/line_editor.h"
#include "platform/pc/scan_codes.h"
#include "start/system_info.h"
#include "support/test_pc.h"
#include "sysop/hot_keys.h"

namespace {

class KeyWaitTest : public DoorTest {
 protected:
  ~KeyWaitTest() override {
    pc_.clock.on_line_pause = nullptr;
    pc_.keyboard.on_test = nullptr;
  }
  KeyWaitTest() {
    door.status_line_enabled = 0;
    door.time_limit_minutes = 30;
    caller_on_line();
    install_hot_keys(show_system_info);
  }
  // The caller's bytes as a slow link hands them over: each due gap_ms after
  // the one before, the door's pauses for a byte ending when one comes.
  void send_spread(std::string_view bytes, unsigned gap_ms) {
    for (char b : bytes) spread_.push_back({gap_ms, b});
    pc_.clock.on_line_pause = [this](unsigned ms) {
      if (spread_.empty()) return ms;
      Spread& next = spread_.front();
      if (next.due_ms > ms) {
        next.due_ms -= ms;
        return ms;
      }
      unsigned lasted = next.due_ms > 0 ? next.due_ms : 1;
      caller_types(std::string(1, next.byte));
      spread_.erase(spread_.begin());
      return lasted;
    };
  }
  // Typed at the console once the spread bytes are all in and taken, at the
  // second key test that finds the line empty (the first may be the one of
  // the pass that took the last byte, which a console key would replace):
  // it ends the key wait after them.
  void then_types(char key) {
    int empty_tests = 0;
    pc_.keyboard.on_test = [this, key, empty_tests]() mutable {
      if (!spread_.empty() || !pc_.fossil.received.empty()) return;
      if (++empty_tests == 2) pc_.keyboard.type(std::string(1, key));
    };
  }
  struct Spread {
    unsigned due_ms;
    char byte;
  };
  std::vector<Spread> spread_;

  // Reads keys until the caller's line and the keyboard are both empty.
  std::vector<int> read_all() {
    std::vector<int> keys;
    while (!pc_.fossil.received.empty() || pc_.keyboard.waiting() > 0 || door.pending_key)
      keys.push_back(door_read_key());
    return keys;
  }
};

TEST_F(KeyWaitTest, CallerSequences) {
  struct Case {
    const char* sent;
    std::vector<int> keys;
  } cases[] = {
      {"\x1b[A", {5}},
      {"\x1b[B", {24}},
      {"\x1b[C", {4}},
      {"\x1b[D", {19}},
      {"\x1b[1A", {5}},
      {"\x1b[Kq", {'q'}},        // an unknown sequence yields nothing
      {"\x1bx", {27, 'x'}},      // ESC then x: 27, then x without waiting
      {"\x01q", {'q'}},          // Ctrl-A swallowed
      {"\x0eq", {'q'}},          // Ctrl-N swallowed
      {"\x1b\x01q", {27, 'q'}},  // the held-back Ctrl-A is dropped too
      // longer sequences go whole: a terminal's late answer, a modified arrow
      {"\x1b[12;40Rq", {'q'}},
      {"\x1b[1;5Aq", {'q'}},
      {"\x1b[3~q", {'q'}},
  };
  for (const auto& c : cases) {
    caller_types(c.sent);
    EXPECT_EQ(read_all(), c.keys) << "sent " << testing::PrintToString(std::string(c.sent));
    EXPECT_EQ(door.pending_key, 0);
  }
}

TEST_F(KeyWaitTest, LoneEscapeAfterThePause) {
  caller_types("\x1b");
  EXPECT_EQ(door_read_key(), 27);
  EXPECT_EQ(pc_.clock.pauses.back(), 20u);
}

// On a line that speaks telnet the rest of a sequence may come in a later
// packet: a caller's ESC waits up to 300 ms for it (20 ms, then a wait that
// ends at the next byte). Elsewhere, and for the sysop's ESC, only the 20 ms.
TEST_F(KeyWaitTest, EscapeSequenceInPieces) {
  struct Case {
    const char* what;
    bool telnet;
    bool sysop;             // the ESC is the sysop's key
    const char* rest;       // arrives during the wait after the ESC
    std::vector<int> keys;  // read before the rest, and the rest
    std::vector<unsigned> line_pauses;
  } cases[] = {
      {.what = "telnet, the rest 100 ms later",
       .telnet = true,
       .sysop = false,
       .rest = "[A",
       .keys = {5},
       .line_pauses = {280}},
      {.what = "telnet, a lone ESC",
       .telnet = true,
       .sysop = false,
       .rest = "",
       .keys = {27},
       .line_pauses = {280}},
      {.what = "telnet, the rest at once",
       .telnet = true,
       .sysop = false,
       .rest = nullptr,
       .keys = {5},
       .line_pauses = {}},
      {.what = "not telnet, the rest later",
       .telnet = false,
       .sysop = false,
       .rest = "[A",
       .keys = {27, '[', 'A'},
       .line_pauses = {}},
      {.what = "telnet, the sysop's ESC",
       .telnet = true,
       .sysop = true,
       .rest = "",
       .keys = {27},
       .line_pauses = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc_.clock.line_pauses.clear();
    pc_.process.telnet_lines.clear();
    if (c.telnet) pc_.process.telnet_lines.insert(1);
    bool arrived = false;
    pc_.clock.on_line_pause = [&](unsigned ms) {
      if (c.rest != nullptr) caller_types(c.rest);
      arrived = true;
      return ms;
    };
    if (c.sysop)
      pc_.keyboard.type("\x1b");
    else
      caller_types(c.rest == nullptr ? "\x1b[A" : "\x1b");
    std::vector<int> keys = {door_read_key()};
    if (!arrived && c.rest != nullptr) caller_types(c.rest);  // no wait took the rest
    for (std::vector<int> more = read_all(); int k : more) keys.push_back(k);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(pc_.clock.line_pauses, c.line_pauses);
  }
  pc_.clock.on_line_pause = nullptr;
}

// A sequence whose bytes come apart, each within the wait after the one
// before, is still one key or nothing.
TEST_F(KeyWaitTest, SpreadSequencesAreOneKeyOrNothing) {
  struct Case {
    const char* sent;  // after its ESC; a q follows
    bool telnet;
    unsigned gap_ms;
    std::vector<int> keys;
  } cases[] = {
      {.sent = "[A", .telnet = true, .gap_ms = 270, .keys = {5, 'q'}},
      {.sent = "[1A", .telnet = true, .gap_ms = 60, .keys = {5, 'q'}},
      {.sent = "[15~", .telnet = true, .gap_ms = 60, .keys = {'q'}},     // a function key
      {.sent = "OP", .telnet = true, .gap_ms = 60, .keys = {'q'}},       // another
      {.sent = "[1;5A", .telnet = true, .gap_ms = 60, .keys = {'q'}},    // a modified arrow
      {.sent = "[25;2R", .telnet = true, .gap_ms = 270, .keys = {'q'}},  // a terminal's answer
      {.sent = "[25;2R",
       .telnet = false,
       .gap_ms = 15,
       .keys = {'q'}},  // elsewhere, closer together
      {.sent = "x", .telnet = true, .gap_ms = 60, .keys = {27, 'x', 'q'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.sent)) + " " + std::to_string(c.gap_ms));
    pc_.process.telnet_lines.clear();
    if (c.telnet) pc_.process.telnet_lines.insert(1);
    // The byte after the ESC comes with it (the wait for that one is above).
    caller_types(std::string("\x1b") + c.sent[0]);
    send_spread(c.sent + 1, c.gap_ms);
    then_types('q');
    std::vector<int> keys;
    do {
      keys.push_back(door_read_key());
    } while (keys.back() != 'q');
    EXPECT_EQ(keys, c.keys);
  }
}

// The terminal's answer to the character-set question, too late for the
// question, comes at a key wait: its ESC may wait a round trip for the rest,
// once, and the answer is dropped whole.
TEST_F(KeyWaitTest, LateAnswerIsNeverTyped) {
  await_late_answer();
  caller_types("\x1b");
  send_spread("[", 1200);
  send_spread("25;2R", 15);
  then_types('q');
  EXPECT_EQ(door_read_key(), 'q');
  EXPECT_EQ(door.late_answer_until_ms, -1);
  // The next ESC is the caller's own again, and waits as any does.
  pc_.clock.line_pauses.clear();
  caller_types("\x1b");
  EXPECT_EQ(door_read_key(), 27);
  EXPECT_EQ(pc_.clock.line_pauses, std::vector<unsigned>{});
  // Past the few seconds after the question, the first ESC is the caller's
  // own too.
  await_late_answer();
  pc_.clock.advance_ms(6000);
  caller_types("\x1b");
  EXPECT_EQ(door_read_key(), 27);
  EXPECT_EQ(pc_.clock.line_pauses, std::vector<unsigned>{});
}

// A late answer that comes a byte at a time is dropped whole at any gap its
// link makes, each byte waiting a round trip after the one before.
TEST_F(KeyWaitTest, LateAnswerAByteAtATimeIsNeverTyped) {
  for (bool telnet : {false, true}) {
    for (unsigned gap : {200u, 330u, 600u, 1000u, 2400u}) {
      SCOPED_TRACE(std::to_string(gap) + (telnet ? " ms, telnet" : " ms"));
      pc_.process.telnet_lines.clear();
      if (telnet) pc_.process.telnet_lines.insert(1);
      await_late_answer();
      caller_types("\x1b");
      send_spread("[1;2R", gap);
      then_types('q');
      EXPECT_EQ(door_read_key(), 'q');
      EXPECT_TRUE(pc_.fossil.received.empty());
    }
  }
}

// The key after an ESC is the next key read, wherever the ESC was read: a
// chat that the caller's ESC ended inside the key wait leaves the key that
// came in the ESC's wait to the read that called the chat.
TEST_F(KeyWaitTest, NoKeyIsLostAfterAnEscape) {
  struct Case {
    bool late;  // in the late-answer window
    unsigned gap_ms;
  } cases[] = {{false, 100}, {true, 100}, {true, 300}, {true, 500}, {true, 2000}};
  pc_.process.telnet_lines = {1};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gap_ms) + (c.late ? " ms, late-answer window" : " ms"));
    if (c.late) await_late_answer();
    pc_.keyboard.press_extended(alt_scan_code('C'));
    bool sent = false;
    pc_.keyboard.on_test = [&] {
      if (sent) return;
      sent = true;
      caller_types("\x1b");
      send_spread("x", c.gap_ms);
    };
    EXPECT_EQ(door_read_key(), 'x');
    EXPECT_EQ(door.last_key_remote, 1);
    pc_.keyboard.on_test = nullptr;
    door.late_answer_until_ms = -1;
  }
}

TEST_F(KeyWaitTest, EveryKeyCostsTwentyMilliseconds) {
  caller_types("ab");
  door_read_key();
  door_read_key();
  EXPECT_EQ(pc_.clock.pauses, (std::vector<unsigned>{20, 20}));
}

// A NUL gives no key, and the bytes behind it are already in the port's
// ring, where no wait would see them: they are taken at once, one key test
// each, with the status line on or off.
TEST_F(KeyWaitTest, BytesThatGiveNoKeyAreTakenWithoutAWait) {
  pc_.keyboard.test_ns = 500000;
  for (int status : {0, 1}) {
    door.status_line_enabled = static_cast<std::uint8_t>(status);
    unsigned long before = pc_.keyboard.tests_made;
    caller_types(std::string(200, '\0') + "x");
    EXPECT_EQ(door_read_key(), 'x') << status;
    EXPECT_LE(pc_.keyboard.tests_made - before, 210u) << status;
  }
}

TEST_F(KeyWaitTest, LastKeyRemoteTellsTheSide) {
  caller_types("r");
  door_read_key();
  EXPECT_EQ(door.last_key_remote, 1);
  pc_.keyboard.type("l");
  door_read_key();
  EXPECT_EQ(door.last_key_remote, 0);
}

TEST_F(KeyWaitTest, SysopExtendedKeys) {
  // Up three times adds six minutes and delivers nothing; the q follows.
  pc_.keyboard.press_extended(72);
  pc_.keyboard.press_extended(72);
  pc_.keyboard.press_extended(72);
  pc_.keyboard.type("q");
  EXPECT_EQ(door_read_key(), 'q');
  EXPECT_EQ(door.time_adjust_minutes, 6);

  pc_.keyboard.press_extended(80);
  pc_.keyboard.type("q");
  door_read_key();
  EXPECT_EQ(door.time_adjust_minutes, 4);

  // Unbound ALT keys and other extended keys arrive as their scan codes.
  const std::pair<int, int> passes[] = {
      {17, 17} /* ALT-W */, {45, 45} /* ALT-X */, {75, 'K'} /* Left */, {59, ';'} /* F1 */};
  for (auto [scan, key] : passes) {
    pc_.keyboard.press_extended(static_cast<std::uint8_t>(scan));
    EXPECT_EQ(door_read_key(), key) << scan;
  }
}

TEST_F(KeyWaitTest, AltHShowsHelpAndTheWaitGoesOn) {
  pc_.keyboard.press_extended(35);  // ALT-H
  pc_.keyboard.type(" ");           // answers the help screen
  pc_.keyboard.type("k");
  EXPECT_EQ(door_read_key(), 'k');
  EXPECT_NE(pc_.fossil.sent.find("Sysop using system, please stand-by...."), std::string::npos);
}

TEST_F(KeyWaitTest, CarrierLossEndsTheCall) {
  pc_.fossil.carrier = false;
  EXPECT_EQ(run_until_halt([] { door_read_key(); }), 0);
  EXPECT_NE(screen_text(pc_.screen).find("Carrier Dropped, returning to BBS."), std::string::npos);
  EXPECT_EQ(pc_.fossil.sent, "");
}

TEST_F(KeyWaitTest, LocalModeNeverAsksThePort) {
  door.local_mode = 1;
  pc_.fossil.carrier = false;
  caller_types("r");
  pc_.keyboard.type("l");
  EXPECT_EQ(door_read_key(), 'l');
  EXPECT_EQ(pc_.fossil.received.size(), 1u);
}

TEST_F(KeyWaitTest, LineEditor) {
  struct Case {
    const char* typed;
    const char* result;
    const char* echo;  // what the caller sees
    const char* stacked;
  } cases[] = {
      {.typed = "Hello\r", .result = "Hello", .echo = "Hello\r\n", .stacked = ""},
      {.typed = "abc\bd\r", .result = "abd", .echo = "abc\b \bd\r\n", .stacked = ""},
      {.typed = "\bx\r",
       .result = "x",
       .echo = "x\r\n",
       .stacked = ""},  // backspace first does nothing
      {.typed = "I need help;urgent\r",
       .result = "I need help",
       .echo = "I need help;urgent\r\n",
       .stacked = "urgent"},
      {.typed = ";rest\r", .result = "", .echo = ";rest\r\n", .stacked = "rest"},
      {.typed = "a\tb\r", .result = "a\tb", .echo = "a\tb\r\n", .stacked = ""},
      {.typed = "x\x1b[Dy\r", .result = "x.y", .echo = "x.y\r\n", .stacked = ""},
      {.typed = "ab\x7f\x7f\x7f"
                "c\r",
       .result = "c",
       .echo = "ab\b \b\b \bc\r\n",
       .stacked = ""},  // DEL is Backspace; the third finds nothing
  };
  for (const auto& c : cases) {
    door.stacked_input.clear();
    pc_.fossil.sent.clear();
    caller_types(c.typed);
    EXPECT_EQ(door_read_line(), c.result) << c.typed;
    EXPECT_EQ(pc_.fossil.sent, c.echo) << c.typed;
    EXPECT_EQ(door.stacked_input, c.stacked) << c.typed;
  }
}

TEST_F(KeyWaitTest, StackedInputAnswersTheNextLineWithoutTyping) {
  door.stacked_input = "one;two;three";
  pc_.fossil.sent.clear();
  EXPECT_EQ(door_read_line(), "one");
  EXPECT_EQ(door_read_line(), "two");
  EXPECT_EQ(door_read_line(), "three");
  EXPECT_EQ(pc_.fossil.sent, "one\r\ntwo\r\nthree\r\n");
  EXPECT_TRUE(door.stacked_input.empty());
}

TEST_F(KeyWaitTest, LineStopsGrowingAt255ButStillEchoes) {
  caller_types(std::string(300, 'x') + "\r");
  EXPECT_EQ(door_read_line().size(), 255u);
  EXPECT_EQ(std::count(pc_.fossil.sent.begin(), pc_.fossil.sent.end(), 'x'), 300);
}

}  // namespace
