// A caller's terminal that takes UTF-8, and one whose screen is cleared the
// ANSI way: the bytes each way; and the door asking the terminal which of
// the two sets it takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/caller_terminal.h"
#include "door/door_context.h"
#include "door/door_input.h"
#include "door/door_output.h"
#include "door/line_editor.h"
#include "support/test_pc.h"

namespace {

class CallerTerminalTest : public DoorTest {
 protected:
  CallerTerminalTest() {
    door.ansi_colour = 1;
    door.status_line_enabled = 0;
    door.time_limit_minutes = 30;
    caller_on_line();
  }
  void settings(const char* charset, const char* clear) {
    pc_.process.env.clear();
    if (charset) pc_.process.env["TINDREL_CALLER_CHARSET"] = charset;
    if (clear) pc_.process.env["TINDREL_CALLER_CLEAR"] = clear;
    read_caller_terminal_settings();
  }
};

TEST_F(CallerTerminalTest, Settings) {
  struct Case {
    const char* charset;
    const char* clear;
    int utf8;
    int ansi_clear;
  } cases[] = {
      {.charset = nullptr, .clear = nullptr, .utf8 = 0, .ansi_clear = 1},
      {.charset = "utf8", .clear = nullptr, .utf8 = 1, .ansi_clear = 1},
      {.charset = "UTF8", .clear = "ANSI", .utf8 = 1, .ansi_clear = 1},
      {.charset = "cp437", .clear = "ff", .utf8 = 0, .ansi_clear = 0},
      {.charset = "utf-8", .clear = "vt100", .utf8 = 0, .ansi_clear = 1},
      {.charset = "", .clear = "ansi", .utf8 = 0, .ansi_clear = 1},
      {.charset = "Auto", .clear = "FF", .utf8 = 0, .ansi_clear = 0},
      {.charset = "utf8", .clear = "Ff", .utf8 = 1, .ansi_clear = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.charset ? c.charset : "-") + "/" + (c.clear ? c.clear : "-"));
    settings(c.charset, c.clear);
    EXPECT_EQ(door.caller_utf8, c.utf8);
    EXPECT_EQ(door.caller_ansi_clear, c.ansi_clear);
  }
}

TEST_F(CallerTerminalTest, BytesSentToTheCaller) {
  const std::string kClear = "\x0c\x1b[2J\x1b[H";
  struct Case {
    const char* what;
    const char* charset;
    const char* clear;
    int ansi;
    std::function<void()> act;
    std::string bytes;
  } cases[] = {
      {.what = "cp437 box as it is",
       .charset = "cp437",
       .clear = "ff",
       .ansi = 1,
       .act = [] { door_write("\xc9\xcd\xbb"); },
       .bytes = "\xc9\xcd\xbb"},
      {.what = "utf8 box",
       .charset = "utf8",
       .clear = "ff",
       .ansi = 1,
       .act = [] { door_write("\xc9\xcd\xbb"); },
       .bytes = "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},
      {.what = "utf8 input bar",
       .charset = "utf8",
       .clear = "ff",
       .ansi = 1,
       .act = [] { door_write("\xb0\xb1\xb2\xdb"); },
       .bytes = "\xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\xe2\x96\x88"},
      {.what = "utf8 controls and ascii as they are",
       .charset = "utf8",
       .clear = "ff",
       .ansi = 1,
       .act = [] { door_write_line("a\a\b\t"); },
       .bytes = "a\a\b\t\r\n"},
      {.what = "utf8 leaves sequences alone",
       .charset = "utf8",
       .clear = "ff",
       .ansi = 1,
       .act =
           [] {
             set_fore_colour(12);
             door_goto(3, 4);
           },
       .bytes = "\x1b[1;31m\x1b[4;3f"},
      {.what = "utf8 255 is the no-break space",
       .charset = "utf8",
       .clear = "ff",
       .ansi = 1,
       .act = [] { door_write("\xff"); },
       .bytes = "\xc2\xa0"},
      {.what = "ff clear",
       .charset = "cp437",
       .clear = "ff",
       .ansi = 1,
       .act = [] { door_clear_screen(); },
       .bytes = "\x0c"},
      {.what = "ansi clear",
       .charset = "cp437",
       .clear = "ansi",
       .ansi = 1,
       .act = [] { door_clear_screen(); },
       .bytes = kClear},
      {.what = "ansi clear without ANSI colours",
       .charset = "cp437",
       .clear = "ansi",
       .ansi = 0,
       .act = [] { door_clear_screen(); },
       .bytes = kClear},
      {.what = "the default clear",
       .charset = "cp437",
       .clear = nullptr,
       .ansi = 0,
       .act = [] { door_clear_screen(); },
       .bytes = kClear},
      {.what = "another word is the default",
       .charset = "cp437",
       .clear = "vt100",
       .ansi = 1,
       .act = [] { door_clear_screen(); },
       .bytes = kClear},
      {.what = "utf8 with ff gets the form feed alone",
       .charset = "utf8",
       .clear = "ff",
       .ansi = 1,
       .act = [] { door_clear_screen(); },
       .bytes = "\x0c"},
      {.what = "utf8 clears the ANSI way",
       .charset = "utf8",
       .clear = nullptr,
       .ansi = 0,
       .act = [] { door_clear_screen(); },
       .bytes = kClear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings(c.charset, c.clear);
    door.ansi_colour = static_cast<std::uint8_t>(c.ansi);
    pc_.fossil.sent.clear();
    c.act();
    EXPECT_EQ(pc_.fossil.sent, c.bytes);
  }
}

TEST_F(CallerTerminalTest, LocalCopyStaysCodePage437) {
  settings("utf8", nullptr);
  door_write("\xc9");
  EXPECT_EQ(pc_.screen.cell(1, 1).ch, 0xC9);
}

// A UTF-8 caller's characters are the code page's, the mirror of what the
// door sends them: a line keeps them, one the code page lacks is one dot,
// a broken sequence is nothing. From anyone else a byte above ASCII is a
// dot in a line.
TEST_F(CallerTerminalTest, Utf8TypedArrivesAsScreenBytes) {
  struct Case {
    const char* what;
    const char* charset;
    const char* typed;
    const char* line;
  } cases[] = {
      {"the code page's letters", "utf8", "M\xc3\xbcller caf\xc3\xa9 \xc2\xbd\r",
       "M\x81ller caf\x82 \xab"},
      {"what it lacks is one dot", "utf8", "a\xe2\x82\xac\xf0\x9f\x98\x80z\r", "a..z"},
      {"a broken sequence is nothing", "utf8", "a\xc3z\x80\xe2\x95\r", "az"},
      {"a code page 437 caller's byte", "cp437", "caf\x82\r", "caf."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings(c.charset, nullptr);
    caller_types(c.typed);
    EXPECT_EQ(door_read_line(), c.line);
  }
  // The sysop's keys above ASCII stay dots in a line.
  settings("utf8", nullptr);
  pc_.keyboard.type("\x82\r");
  EXPECT_EQ(door_read_line(), ".");
  // The key read has the byte; the echo is the character in UTF-8.
  pc_.fossil.sent.clear();
  caller_types("\xc3\xa9\r");
  EXPECT_EQ(door_read_line(), "\x82");
  EXPECT_EQ(pc_.fossil.sent, "\xc3\xa9\r\n");
}

TEST_F(CallerTerminalTest, Cp437CallerBytesUntouched) {
  settings("cp437", nullptr);
  caller_types("\xc3\xa9");
  EXPECT_EQ(door_read_key(), 0xC3);
  EXPECT_EQ(door_read_key(), 0xA9);
}

// The probe: CR, a full block as UTF-8, the cursor position request, and
// blanks over the three cells the block may have drawn.
const std::string kProbe = "\r\xe2\x96\x88\x1b[6n\r   \r";

TEST_F(CallerTerminalTest, AskingTheTerminalForItsCharacterSet) {
  struct Case {
    const char* what;
    bool telnet;
    const char* charset;
    std::vector<std::string> answer;  // what the terminal sends, a piece per wait
    int utf8;
    std::string sent;
    std::string left;  // on the line for the key wait afterwards
  } cases[] = {
      {.what = "UTF-8 terminal",
       .telnet = true,
       .charset = nullptr,
       .answer = {"\x1b[5;2R"},
       .utf8 = 1,
       .sent = kProbe,
       .left = ""},
      {.what = "CP437 terminal",
       .telnet = true,
       .charset = nullptr,
       .answer = {"\x1b[5;4R"},
       .utf8 = 0,
       .sent = kProbe,
       .left = ""},
      {.what = "answer in pieces",
       .telnet = true,
       .charset = nullptr,
       .answer = {"\x1b", "[1", "2;", "2", "R"},
       .utf8 = 1,
       .sent = kProbe,
       .left = ""},
      {.what = "no answer is cp437",
       .telnet = true,
       .charset = nullptr,
       .answer = {},
       .utf8 = 0,
       .sent = kProbe,
       .left = ""},
      {.what = "any other column is cp437",
       .telnet = true,
       .charset = "AUTO",
       .answer = {"\x1b[1;3R"},
       .utf8 = 0,
       .sent = kProbe,
       .left = ""},
      {.what = "keys before the answer are passed over",
       .telnet = true,
       .charset = nullptr,
       .answer = {"x\x1b[A", "\x1b[24;2R"},
       .utf8 = 1,
       .sent = kProbe,
       .left = ""},
      {.what = "bytes after the answer stay",
       .telnet = true,
       .charset = nullptr,
       .answer = {"\x1b[1;2Rok"},
       .utf8 = 1,
       .sent = kProbe,
       .left = "ok"},
      {.what = "another word is auto",
       .telnet = true,
       .charset = "utf-8",
       .answer = {"\x1b[1;2R"},
       .utf8 = 1,
       .sent = kProbe,
       .left = ""},
      {.what = "auto asks on any line",
       .telnet = false,
       .charset = "auto",
       .answer = {"\x1b[1;2R"},
       .utf8 = 1,
       .sent = kProbe,
       .left = ""},
      {.what = "unset, a line without telnet is asked too",
       .telnet = false,
       .charset = nullptr,
       .answer = {"\x1b[1;2R"},
       .utf8 = 1,
       .sent = kProbe,
       .left = ""},
      {.what = "a BBS that converts CP437 keeps cp437",
       .telnet = false,
       .charset = nullptr,
       .answer = {"\x1b[1;4R"},
       .utf8 = 0,
       .sent = kProbe,
       .left = ""},
      {.what = "utf8 set: not asked",
       .telnet = true,
       .charset = "utf8",
       .answer = {},
       .utf8 = 1,
       .sent = "",
       .left = ""},
      {.what = "cp437 set: not asked",
       .telnet = true,
       .charset = "cp437",
       .answer = {},
       .utf8 = 0,
       .sent = "",
       .left = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings(c.charset, nullptr);
    pc_.process.telnet_lines.clear();
    if (c.telnet) pc_.process.telnet_lines.insert(1);
    pc_.fossil.sent.clear();
    pc_.fossil.received.clear();
    pc_.clock.line_pauses.clear();
    std::size_t piece = 0;
    unsigned waited = 0;
    // A line that is not asked gets its bytes all the same.
    if (c.sent.empty())
      for (const std::string& p : c.answer) caller_types(p);
    pc_.clock.on_line_pause = [&](unsigned ms) {
      if (piece == c.answer.size()) {
        waited += ms;
        return ms;
      }
      caller_types(c.answer[piece++]);
      waited += 7;
      return 7u;
    };
    tell_caller_charset();
    EXPECT_EQ(door.caller_utf8, c.utf8);
    EXPECT_EQ(pc_.fossil.sent, c.sent);
    EXPECT_EQ(std::string(pc_.fossil.received.begin(), pc_.fossil.received.end()), c.left);
    // Asked or not, the sysop's screen shows nothing of it.
    EXPECT_EQ(screen_text(pc_.screen), "");
    // Every wait for the answer is a pause the caller's bytes end, and
    // together they last half a second at most.
    EXPECT_TRUE(pc_.clock.pauses.empty());
    EXPECT_LE(waited, 500u);
    if (c.answer.empty() && !c.sent.empty()) {
      EXPECT_EQ(waited, 500u);
    }
  }
}

// The drop file named the caller's character set (BBSDEV.DRP's encoding):
// under auto that is the answer and nothing is sent; a set the sysop forced
// wins over it.
TEST_F(CallerTerminalTest, ACharacterSetTheDropFileNamedIsNotAsked) {
  struct Case {
    const char* charset;  // TINDREL_CALLER_CHARSET
    int named;            // door.named_charset
    int utf8;
  } cases[] = {
      {.charset = nullptr, .named = 2, .utf8 = 1}, {.charset = nullptr, .named = 1, .utf8 = 0},
      {.charset = "auto", .named = 2, .utf8 = 1},  {.charset = "cp437", .named = 2, .utf8 = 0},
      {.charset = "utf8", .named = 1, .utf8 = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.charset ? c.charset : "unset") + " " + std::to_string(c.named));
    settings(c.charset, nullptr);
    door.named_charset = static_cast<std::uint8_t>(c.named);
    pc_.fossil.sent.clear();
    pc_.clock.line_pauses.clear();
    tell_caller_charset();
    EXPECT_EQ(door.caller_utf8, c.utf8);
    EXPECT_EQ(pc_.fossil.sent, "");
    EXPECT_TRUE(pc_.clock.line_pauses.empty());
  }
  door.named_charset = 0;
}

// An answer begun in the half second may go on slowly: each of its bytes
// may take a round trip to follow the one before, and none of it is left
// for the key wait, finished or not.
TEST_F(CallerTerminalTest, AnAnswerBegunInTimeIsTakenWhole) {
  struct Case {
    const char* what;
    const char* answer;  // its first byte 100 ms after the question, then a byte a gap
    unsigned gap_ms;
    int utf8;
    unsigned waited;
  } cases[] = {
      {.what = "at once",
       .answer = "\x1b[1;2R",
       .gap_ms = 0,
       .utf8 = 1,
       .waited = 105},  // a byte a millisecond
      {.what = "0.2 s apart", .answer = "\x1b[1;2R", .gap_ms = 200, .utf8 = 1, .waited = 1100},
      {.what = "0.33 s apart", .answer = "\x1b[1;2R", .gap_ms = 330, .utf8 = 1, .waited = 1750},
      {.what = "0.6 s apart", .answer = "\x1b[1;2R", .gap_ms = 600, .utf8 = 1, .waited = 3100},
      {.what = "1 s apart", .answer = "\x1b[1;2R", .gap_ms = 1000, .utf8 = 1, .waited = 5100},
      {.what = "2.4 s apart", .answer = "\x1b[1;2R", .gap_ms = 2400, .utf8 = 1, .waited = 12100},
      {.what = "the rest never comes",
       .answer = "\x1b[1;",
       .gap_ms = 300,
       .utf8 = 0,
       .waited = 1000 + 2500},
      {.what = "only a key typed: no more waiting",
       .answer = "x",
       .gap_ms = 0,
       .utf8 = 0,
       .waited = 500},
  };
  settings("auto", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc_.fossil.received.clear();
    std::string bytes = c.answer;
    std::size_t next = 0;
    unsigned due = 100;  // until the next byte comes
    unsigned waited = 0;
    pc_.clock.on_line_pause = [&](unsigned ms) {
      if (next == bytes.size() || due > ms) {
        if (next < bytes.size()) due -= ms;
        waited += ms;
        return ms;
      }
      unsigned lasted = due > 0 ? due : 1;
      caller_types(bytes.substr(next++, 1));
      due = c.gap_ms;
      waited += lasted;
      return lasted;
    };
    tell_caller_charset();
    EXPECT_EQ(door.caller_utf8, c.utf8);
    EXPECT_TRUE(pc_.fossil.received.empty());
    EXPECT_EQ(waited, c.waited);
  }
  pc_.clock.on_line_pause = nullptr;
}

TEST_F(CallerTerminalTest, NoProbeForALocalCallOrAGoneCaller) {
  pc_.process.telnet_lines.insert(1);
  settings("auto", nullptr);
  door.local_mode = 1;
  tell_caller_charset();
  door.local_mode = 0;
  pc_.fossil.carrier = false;
  tell_caller_charset();
  EXPECT_EQ(pc_.fossil.sent, "");
  EXPECT_TRUE(pc_.clock.line_pauses.empty());
}

}  // namespace
