// Door start-up and the exit procedure, on the in-memory PC.
#include <gtest/gtest.h>

#include "comm/port.h"
#include "comm/uart.h"
#include "door/door_context.h"
#include "door/exit_status.h"
#include "door/line_editor.h"
#include "platform/pc/bios.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/runtime.h"
#include "screen/screen_support.h"
#include "start/door_start.h"
#include "support/memory_line.h"
#include "support/test_pc.h"

namespace {

// DOOR.SYS as far as its time line: a caller on COM1 at 2400 bits per
// second with no time left, or a local call.
constexpr char kDoorSysCom1[] =
    "COM1:\r\n\r\n\r\n\r\n2400\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n";
constexpr char kDoorSysCom0[] =
    "COM0:\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n";

class DoorStartTest : public DoorTest {
 protected:
  DoorStartTest() { screen_support_startup(); }
  int start() {
    return run_until_halt([] { door_start("tindrel.ctl"); });
  }
};

TEST_F(DoorStartTest, HelpRequestShowsHelpAndEnds) {
  for (const char* word : {"?", "/?"}) {
    write_file("tindrel.ctl", "BBSTYPE DOORSYS\r\n");  // no DOOR.SYS: it must not be read
    pc_.process.args = {word};
    std::string help;
    pc_.keyboard.on_read = [&] { help = screen_text(pc_.screen); };
    pc_.keyboard.type(" ");
    EXPECT_EQ(start(), 0) << word;
    EXPECT_NE(help.find("QuillStone Hot-Key Help Info"), std::string::npos) << word;
    EXPECT_EQ(help.find("DOOR.SYS"), std::string::npos) << word;
  }
}

TEST_F(DoorStartTest, OtherWordsAreNoHelpRequest) {
  for (const char* word : {"-?", "??"}) {
    write_file("tindrel.ctl", "BBSTYPE SYSOP\r\n");
    pc_.process.args = {word};
    EXPECT_EQ(start(), -1) << word;
  }
}

TEST_F(DoorStartTest, MissingControlFileComesBeforeTheHelp) {
  pc_.process.args = {"?"};
  EXPECT_EQ(start(), kExitBadConfiguration);
  EXPECT_EQ(pc_.clock.pauses, std::vector<unsigned>{2000});
}

TEST_F(DoorStartTest, SysopLogonReadyForTheCall) {
  write_file("tindrel.ctl", "BBSTYPE SYSOP\r\nSYSOPFIRST jo\r\nSYSOPLAST doe\r\n");
  ASSERT_EQ(start(), -1);
  EXPECT_EQ(door.user_first_name, "JO");
  EXPECT_EQ(door.user_last_name, "DOE");
  EXPECT_EQ(door.local_mode, 1);
  EXPECT_EQ(door.screen_rows, 25);
  EXPECT_EQ(pc_.screen.window().y2, 24);
  EXPECT_EQ(door.current_fore, 7);
  EXPECT_EQ(door.lines_since_input, 5);  // reset, then the four title lines
  EXPECT_EQ(door.port_close_at_exit, 0);
  EXPECT_EQ(pc_.fossil.sent, "");  // local: nothing reaches a port
  EXPECT_NE(screen_text(pc_.screen).find("version 5.00 of 8-20-90"), std::string::npos);
}

// The console hears the node the door serves once it is final.
TEST_F(DoorStartTest, ConsoleLearnsTheNodeServed) {
  for (auto [option, node] : {std::pair{"/N3", 3}, std::pair{"/N0", 1}}) {
    write_file("tindrel.ctl", "BBSTYPE SYSOP\r\n");
    pc_.process.args = {option};
    pc_.process.console_node = 0;
    ASSERT_EQ(start(), -1) << option;
    EXPECT_EQ(pc_.process.console_node, node) << option;
  }
}

TEST_F(DoorStartTest, TallScreenAndItsRestoreAtExit) {
  for (auto [adapter, rows] : {std::pair{Adapter::Vga, 50}, std::pair{Adapter::Ega, 43}}) {
    TestPc machine(adapter);
    door = DoorContext{};
    exit_proc = nullptr;
    write_file("tindrel.ctl", "BBSTYPE SYSOP\r\n43LINE\r\n");
    ASSERT_EQ(start(), -1);
    EXPECT_EQ(door.screen_rows, rows);
    EXPECT_EQ(machine.screen.window().y2, rows - 1);
    // Any halt now runs the door's exit procedure: back to 25 rows, cursor shown.
    hide_cursor();
    EXPECT_EQ(run_until_halt([] { halt(0); }), 0);
    EXPECT_EQ(machine.screen.rows(), 25);
    EXPECT_TRUE(machine.screen.cursor_visible());
    EXPECT_EQ(machine.screen.cursor_end(), adapter == Adapter::Vga ? 15 : 13);
    EXPECT_EQ(exit_proc, nullptr);
  }
}

int earlier_exit_runs = 0;
void earlier_exit() { ++earlier_exit_runs; }

TEST_F(DoorStartTest, EarlierExitProcedureStillRuns) {
  write_file("tindrel.ctl", "BBSTYPE SYSOP\r\n");
  exit_proc = earlier_exit;
  earlier_exit_runs = 0;
  ASSERT_EQ(start(), -1);
  EXPECT_EQ(run_until_halt([] { halt(0); }), 0);
  EXPECT_EQ(earlier_exit_runs, 1);
}

TEST_F(DoorStartTest, RemoteCallerGetsStartColoursFirstAndPortClosedAtExit) {
  write_file("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  std::string door_sys = "COM2:\r\n0\r\n8\r\n1\r\n2400\r\nY\r\nY\r\nY\r\nY\r\njohn smith\r\n";
  for (int i = 11; i <= 18; ++i) door_sys += "x\r\n";
  door_sys += "45\r\nGR\r\n";
  write_file("DOOR.SYS", door_sys);
  ASSERT_EQ(start(), -1);
  // The character-set question, which blanks what it drew, then the start
  // colours before anything else.
  EXPECT_EQ(pc_.fossil.sent.rfind("\r\xE2\x96\x88\x1b[6n\r   \r\x1b[0;37m\x1b[40m", 0), 0u)
      << testing::PrintToString(pc_.fossil.sent);
  EXPECT_EQ(door.port_close_at_exit, 1);
  EXPECT_EQ(run_until_halt([] { halt(0); }), 0);
  ASSERT_FALSE(pc_.fossil.calls.empty());
  EXPECT_EQ(pc_.fossil.calls.back(), "05 dx=1");
}

// A door that cannot have its caller's line stops in its start-up, before
// the page counts: the FOSSIL driver after its warning and pause, the
// internal driver as a lost carrier; a line the host refused says why.
TEST_F(DoorStartTest, NoCallerLineStopsTheStartUp) {
  struct Case {
    const char* what;
    const char* control;
    bool line;            // the internal driver's UART has a line with carrier
    const char* refused;  // the host's reason for refusing the line, or ""
    const char* failed;   // the host's reason the line did not open, or ""
    int code;
    const char* stop;
    bool warned;
  } cases[] = {
      {.what = "FOSSIL without a line",
       .control = "BBSTYPE DOORSYS\r\n",
       .line = false,
       .refused = "",
       .failed = "",
       .code = 69,
       .stop = "Fossil was not initialized properly: COM1's line cannot be opened (TINDREL_COM1 "
               "unset); set TINDREL_COM1 to the caller's line",
       .warned = true},
      {.what = "FOSSIL without a line, the host saying why",
       .control = "BBSTYPE DOORSYS\r\n",
       .line = false,
       .refused = "",
       .failed = "No such file or directory",
       .code = 69,
       .stop = "Fossil was not initialized properly: COM1's line cannot be opened (TINDREL_COM1 "
               "unset): No such file or directory; set TINDREL_COM1 to the caller's line",
       .warned = true},
      {.what = "FOSSIL on the kernel's console",
       .control = "BBSTYPE DOORSYS\r\n",
       .line = false,
       .refused = "COM1's line /dev/ttyS0 is the kernel's console",
       .failed = "",
       .code = 69,
       .stop =
           "COM1's line /dev/ttyS0 is the kernel's console; set TINDREL_COM1 to the caller's line",
       .warned = true},
      {.what = "internal without a line",
       .control = "BBSTYPE DOORSYS\r\nINTERNAL\r\n",
       .line = false,
       .refused = "",
       .failed = "No such file or directory",
       .code = 0,
       .stop = "Carrier Dropped, returning to BBS.",
       .warned = false},
      {.what = "internal on the kernel's console",
       .control = "BBSTYPE DOORSYS\r\nINTERNAL\r\n",
       .line = false,
       .refused = "COM1's line /dev/ttyS0 is the kernel's console",
       .failed = "",
       .code = 69,
       .stop =
           "COM1's line /dev/ttyS0 is the kernel's console; set TINDREL_COM1 to the caller's line",
       .warned = false},
      {.what = "internal with its line",
       .control = "BBSTYPE DOORSYS\r\nINTERNAL\r\n",
       .line = true,
       .refused = "",
       .failed = "",
       .code = -1,
       .stop = "",
       .warned = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IoPorts ports;
    MemoryLine com1;
    if (c.line) attach_line(ports, 1, &com1);
    install_io_ports(&ports);
    uart_startup();
    port_layer_startup();
    door = DoorContext{};
    exit_proc = nullptr;
    note_stop_message("");
    pc_.process.refused_lines.clear();
    pc_.process.failed_lines.clear();
    pc_.clock.pauses.clear();
    write_file("tindrel.ctl", c.control);
    write_file("DOOR.SYS", kDoorSysCom1);
    pc_.fossil.present = false;
    if (*c.refused != '\0') pc_.process.refused_lines[1] = c.refused;
    if (*c.failed != '\0') pc_.process.failed_lines[1] = c.failed;
    std::string shown;  // at the last pause, before the exit procedure clears
    pc_.clock.on_pause = [&](unsigned) { shown = screen_text(pc_.screen); };
    EXPECT_EQ(start(), c.code);
    pc_.clock.on_pause = nullptr;
    EXPECT_EQ(std::string(stop_message().view()), c.stop);
    bool warned = shown.find(
                      "Fossil was not initialized properly! You should change to INTERNAL\n"
                      "communications routines.") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << shown;
    if (c.warned) {
      EXPECT_EQ(pc_.clock.pauses.back(), 1000u);
    }
    uart_close_all();
    install_io_ports(nullptr);
  }
}

// Headless: a run that waits at the console, with no caller's line, stops
// before it waits and says why; a caller on a line is served as before.
TEST_F(DoorStartTest, NobodyCanTypeStopsBeforeAnythingWaits) {
  struct Case {
    const char* control;
    std::vector<std::string> args;
    const char* door_sys;  // nullptr: none
    int status;
    const char* message;  // empty: no stop
  };
  const Case kCases[] = {
      {.control = "BBSTYPE LOCAL\r\n",
       .args = {},
       .door_sys = nullptr,
       .status = kExitNobodyCanType,
       .message = "Nobody can type: no console (TINDREL_CONSOLE=none) and no caller's line (the "
                  "Local Logon)"},
      {.control = "BBSTYPE SYSOP\r\n",
       .args = {},
       .door_sys = nullptr,
       .status = kExitNobodyCanType,
       .message = "Nobody can type: no console (TINDREL_CONSOLE=none) and no caller's line (the "
                  "Sysop Fast "
                  "Logon)"},
      {.control = "BBSTYPE DOORSYS\r\n",
       .args = {},
       .door_sys = kDoorSysCom0,
       .status = kExitNobodyCanType,
       .message =
           "Nobody can type: no console (TINDREL_CONSOLE=none) and no caller's line (the drop file "
           "says the call is local)"},
      {.control = "BBSTYPE DOORSYS\r\n",
       .args = {"?"},
       .door_sys = nullptr,
       .status = kExitNobodyCanType,
       .message = "Nobody can type: no console (TINDREL_CONSOLE=none) for the help screen"},
      {.control = "BBSTYPE DOORSYS\r\n",
       .args = {},
       .door_sys = kDoorSysCom1,
       .status = -1,
       .message = ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    door = DoorContext{};
    exit_proc = nullptr;
    note_stop_message("");
    write_file("tindrel.ctl", c.control);
    if (c.door_sys != nullptr) write_file("DOOR.SYS", c.door_sys);
    pc_.process.args = c.args;
    pc_.process.env["TINDREL_CONSOLE"] = "none";
    pc_.keyboard.at_console = false;
    EXPECT_EQ(start(), c.status);
    EXPECT_EQ(stop_message(), c.message);
    if (c.status != -1) {
      EXPECT_EQ(pc_.keyboard.tests_made, 0u) << "nothing waited for a key";
      EXPECT_TRUE(pc_.clock.pauses.empty()) << "stopped at once";
    }
  }
}

TEST_F(DoorStartTest, KeysTypedBeforeTheTitleAreLetGoOnceAndLaterOnesKept) {
  write_file("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  write_file("DOOR.SYS", kDoorSysCom1);
  // The Enter of the BBS's menu choice, and a key pressed at the console
  // between two calls.
  caller_types("\r");
  pc_.keyboard.type("q");
  ASSERT_EQ(start(), -1);
  EXPECT_TRUE(pc_.fossil.received.empty());
  EXPECT_EQ(pc_.keyboard.waiting(), 0u);
  EXPECT_NE(pc_.fossil.sent.find("ANSI-BBS door routines"), std::string::npos);
  door.status_line_enabled = 0;  // DOOR.SYS gave no time; the line's time is not the point
  caller_types("why\r");
  EXPECT_EQ(door_read_line(), "why");
}

TEST_F(DoorStartTest, TelnetCallersTerminalIsAskedBeforeTheTitle) {
  write_file("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  write_file("DOOR.SYS", kDoorSysCom1);
  pc_.process.telnet_lines.insert(1);
  caller_types("\r");  // typed ahead, before the question
  pc_.clock.on_line_pause = [this](unsigned) {
    caller_types("\x1b[3;2R");
    return 30u;
  };
  ASSERT_EQ(start(), -1);
  EXPECT_EQ(door.caller_utf8, 1);
  EXPECT_EQ(pc_.fossil.sent.rfind("\r\xe2\x96\x88\x1b[6n\r   \r\r\nANSI-BBS door routines", 0), 0u);
  EXPECT_TRUE(pc_.fossil.received.empty());
}

}  // namespace
