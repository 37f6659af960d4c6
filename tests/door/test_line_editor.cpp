// The line editor: which keys a line may hold, ';' stacking, and what the
// caller and the sysop see while a line is typed.
#include <gtest/gtest.h>

#include <string>

#include "door/door_context.h"
#include "door/line_editor.h"
#include "support/test_pc.h"

namespace {

class LineEditorTest : public DoorTest {
 protected:
  // No status line: the sysop's screen shows only what the editor wrote.
  LineEditorTest() { door.status_line_enabled = 0; }
};

TEST_F(LineEditorTest, OnlyPrintableKeysTabBackspaceAndEnterPassAsThemselves) {
  door.local_mode = 1;
  for (int b = 2; b < 256; ++b) {
    if (b == 14) continue;  // Ctrl-N is dropped by the key wait, as Ctrl-A is
    pc_.keyboard.type(std::string(1, static_cast<char>(b)));
    bool passes = b == 8 || b == 9 || b == 13 || (b >= 32 && b <= 126);
    int expected = b == 127 ? 8 : passes ? b : '.';  // DEL is the Backspace it stands for
    EXPECT_EQ(read_input_char(), expected) << "key " << b;
  }
}

TEST_F(LineEditorTest, StackedPieces) {
  struct Case {
    const char* stacked;
    const char* piece;
    const char* left;
  };
  const Case kCases[] = {
      {"", "", ""},
      {"one", "one", ""},
      {"one;two", "one", "two"},
      {"one;two;three", "one", "two;three"},
      {";two", "", "two"},
      {"one;", "one", ""},
      {";;", "", ";"},
  };
  for (const Case& c : kCases) {
    door.stacked_input = c.stacked;
    EXPECT_EQ(next_stacked_piece(), c.piece) << c.stacked;
    EXPECT_EQ(door.stacked_input, c.left) << c.stacked;
  }
}

TEST_F(LineEditorTest, CallerTypesAndBothSidesSeeTheEcho) {
  struct Case {
    const char* typed;
    const char* result;
    const char* echo;   // what the caller gets
    const char* shown;  // the sysop's screen row once the line is done
    const char* stacked;
  } cases[] = {
      {.typed = "ab\b\b\bc\r",
       .result = "c",
       .echo = "ab\b \b\b \bc\r\n",
       .shown = "c",
       .stacked = ""},  // the third backspace finds nothing
      // DEL, as today's terminals send Backspace, edits the same way.
      {.typed = "ab\x7f\x7f\x7f"
                "c\r",
       .result = "c",
       .echo = "ab\b \b\b \bc\r\n",
       .shown = "c",
       .stacked = ""},
      {.typed = "ab\x7f\b"
                "c\r",
       .result = "c",
       .echo = "ab\b \b\b \bc\r\n",
       .shown = "c",
       .stacked = ""},
      {.typed = "x;y\x7f"
                "z\r",
       .result = "x",
       .echo = "x;y\b \bz\r\n",
       .shown = "x;z",
       .stacked = "z"},
      {.typed = "a;b;c\r", .result = "a", .echo = "a;b;c\r\n", .shown = "a;b;c", .stacked = "b;c"},
      {.typed = "\r", .result = "", .echo = "\r\n", .shown = "", .stacked = ""},
      {.typed = "\x80\xff\r", .result = "..", .echo = "..\r\n", .shown = "..", .stacked = ""},
  };
  caller_on_line();
  for (const auto& c : cases) {
    door.stacked_input.clear();
    pc_.fossil.sent.clear();
    pc_.screen.clear_window();
    caller_types(c.typed);
    EXPECT_EQ(door_read_line(), c.result) << c.typed;
    EXPECT_EQ(pc_.fossil.sent, c.echo) << c.typed;
    EXPECT_EQ(screen_row(pc_.screen, 1), c.shown) << c.typed;
    EXPECT_EQ(door.stacked_input, c.stacked) << c.typed;
  }
}

TEST_F(LineEditorTest, StackedLinesAnswerTheNextReadsWithoutTyping) {
  caller_on_line();
  caller_types("yes;no;maybe\r");
  EXPECT_EQ(door_read_line(), "yes");
  EXPECT_EQ(door_read_line(), "no");
  EXPECT_EQ(door_read_line(), "maybe");
  EXPECT_EQ(pc_.fossil.sent, "yes;no;maybe\r\nno\r\nmaybe\r\n");
  caller_types("next\r");  // the stack is empty: the caller types again
  EXPECT_EQ(door_read_line(), "next");
}

TEST_F(LineEditorTest, ALineReadStartsTheScreenfulAgain) {
  // The next line of output would have been the 24th since the last answer.
  caller_on_line();
  door.lines_since_input = 23;
  caller_types("ok\r");
  EXPECT_EQ(door_read_line(), "ok");
  EXPECT_EQ(pc_.fossil.sent, "ok\r\n");  // no <More> prompt
}

TEST_F(LineEditorTest, SysopTypesTheLineInALocalCall) {
  door.local_mode = 1;
  pc_.keyboard.type("sysop\b\bOP\r");
  EXPECT_EQ(door_read_line(), "sysOP");
  EXPECT_EQ(pc_.fossil.sent, "");
  EXPECT_EQ(screen_row(pc_.screen, 1), "sysOP");
}

}  // namespace
