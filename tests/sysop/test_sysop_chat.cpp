// Forced chat and the drop to the command interpreter.
#include <gtest/gtest.h>

#include "comm/port.h"
#include "door/door_context.h"
#include "door/door_input.h"
#include "screen/screen_support.h"
#include "start/system_info.h"
#include "support/test_pc.h"
#include "sysop/command_shell.h"
#include "sysop/hot_keys.h"
#include "sysop/sysop_chat.h"

namespace {

class ChatTest : public DoorTest {
 protected:
  ChatTest() {
    door.ansi_colour = 1;
    door.status_line_enabled = 0;
    caller_on_line();
    screen_support_startup();
    install_hot_keys(show_system_info);
  }
  const std::string& caller() { return pc_.fossil.sent; }
};

TEST_F(ChatTest, SidesTypeInTheirColoursAndEscEnds) {
  caller_types("hi\r");
  pc_.keyboard.type_after_tests(50, "yo\x1b");
  sysop_chat();
  const std::string expected =
      "\r\n\x1b[1;31mChat mode enabled. ESC exits.\r\n\x1b[1;34m"
      "\x1b[1;33mhi\r\n"  // the caller in yellow; a return starts a new line
      "\x1b[1;34myo\x1b"  // the sysop in light blue; ESC is echoed
      "\x1b[0;37m";       // back to the default colour
  EXPECT_EQ(caller(), expected);
  EXPECT_EQ(pc_.screen.cell(1, 3).attr & 0x0F, 14);
  EXPECT_EQ(pc_.screen.cell(1, 4).attr & 0x0F, 9);
}

TEST_F(ChatTest, ArrowKeysAreEchoedAndDoNotEnd) {
  caller_types("\x1b[Aq\x1b");
  sysop_chat();
  EXPECT_NE(caller().find("\x05q\x1b"), std::string::npos);
}

// Today's terminals send DEL for Backspace: it erases as 8 does, on both
// screens, and leaves the word being typed one letter shorter.
TEST_F(ChatTest, CallersDelErasesLikeBackspace) {
  struct Case {
    const char* typed;
    const char* echo;  // the caller's bytes after the colour
    const char* shown;
  } cases[] = {
      {"ab\x7f"
       "c\x1b",
       "ab\b \bc", "ac\x1b"},
      {"ab\b"
       "c\x1b",
       "ab\b \bc", "ac\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    pc_.fossil.sent.clear();
    pc_.screen.clear_window();
    caller_types(c.typed);
    sysop_chat();
    EXPECT_NE(caller().find(std::string("\x1b[1;33m") + c.echo), std::string::npos) << caller();
    EXPECT_EQ(caller().find('\x7f'), std::string::npos);
    EXPECT_EQ(screen_row(pc_.screen, 3), c.shown);
  }
}

TEST_F(ChatTest, LongWordBreaksAfterColumn75) {
  door.local_mode = 1;
  pc_.keyboard.type(std::string(80, 'w') + "\x1b");
  sysop_chat();
  EXPECT_EQ(screen_row(pc_.screen, 3), std::string(75, 'w'));
  EXPECT_EQ(screen_row(pc_.screen, 4), std::string(5, 'w') + "\x1b");
}

TEST_F(ChatTest, WordMovesToTheNextLineWithoutTheErasedLetter) {
  door.local_mode = 1;
  // The last space lands in column 40, so the wrap column is 41.
  std::string line = std::string(39, 'x') + " ";
  pc_.keyboard.type(line + "abc\bdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNO\x1b");
  sysop_chat();
  EXPECT_EQ(screen_row(pc_.screen, 3), std::string(39, 'x'));
  std::string next = screen_row(pc_.screen, 4);
  EXPECT_EQ(next.substr(0, 3), "abd") << next;
}

TEST_F(ChatTest, AltCStartsTheChatFromTheKeyWait) {
  pc_.keyboard.press_extended(46);  // ALT-C
  pc_.keyboard.type("\x1b");
  pc_.keyboard.type_after_tests(100, "k");  // after the chat: the wait goes on
  EXPECT_EQ(door_read_key(), 'k');
  EXPECT_NE(caller().find("Chat mode enabled. ESC exits."), std::string::npos);
}

TEST_F(ChatTest, DropToDosGivesThePortBackAndTakesItAgain) {
  pc_.process.env["COMSPEC"] = "/bin/sh";
  door.com_port = 1;
  pc_.screen.write("before");
  pc_.fossil.calls.clear();
  pc_.process.on_launch = [&] { pc_.screen.clear_window(); };
  pc_.keyboard.press_extended(32);  // ALT-D
  pc_.keyboard.type("k");
  EXPECT_EQ(door_read_key(), 'k');
  ASSERT_EQ(pc_.process.launches.size(), 1u);
  EXPECT_EQ(pc_.process.launches[0].path, "/bin/sh");
  EXPECT_FALSE(pc_.process.launches[0].param_given);
  EXPECT_EQ(pc_.process.launches[0].stdio, ProgramStdio::Console);  // the sysop's, at the console
  EXPECT_EQ(pc_.fossil.calls, (std::vector<std::string>{"05 dx=0", "05 dx=0", "04 dx=0"}));
  EXPECT_NE(caller().find("Sysop dropping to Dos, please stand-by...."), std::string::npos);
  EXPECT_EQ(screen_row(pc_.screen, 1).substr(0, 6), "before");
}

TEST_F(ChatTest, DropToDosWithoutComspecOrLocallyTouchesNoPort) {
  door.local_mode = 1;
  pc_.process.env["COMSPEC"] = "/bin/sh";
  pc_.fossil.calls.clear();
  run_command_shell();
  EXPECT_TRUE(pc_.fossil.calls.empty());
  EXPECT_EQ(pc_.process.launches.size(), 1u);
  pc_.process.env.clear();
  run_command_shell();
  EXPECT_EQ(pc_.process.launches.size(), 1u);
}

}  // namespace
