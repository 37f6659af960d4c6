// The sysop's console terminal: raw mode, drawing the text screen, and the
// way back to the sysop's own terminal settings.
//
// Principles of operation:
// - TINDREL_CONSOLE names the console's terminal device, "tmux:SESSION" for
//   a window of its own in the sysop's tmux session (host_tmux), or "none". Unset,
//   the console is the terminal on stdin and stdout, unless a COM port is
//   the caller's line on stdio (TINDREL_COMn=stdio). Anything that is not a
//   terminal leaves the console headless: the screen model runs, nothing is
//   drawn and no key arrives.
// - While the door runs, the terminal is raw: every key reaches the key
//   decoder as typed (Ctrl-C included), nothing is echoed, output is not
//   translated.
// - The terminal's settings from before the start are put back on every way
//   out: the normal end, a runtime error stop, an ending signal, a fault, and
//   exit() from anywhere (an atexit net). While a child program runs the
//   terminal is the sysop's again (cooked, cursor shown); afterwards it is
//   taken again and repainted whole.
// - The screen is drawn only when the door waits (a key test, a pause, before
//   a child program, at the end) and only when it changed since the last
//   picture. Short and refused writes are continued and a full terminal is
//   waited for a while; a picture that could not be sent whole is never
//   taken as drawn: the next one repaints everything. A terminal that went
//   away (hung up, closed) stops the drawing; the door goes on headless.
#pragma once

#include <cstddef>
#include <string_view>

#include <sys/types.h>

class TextScreen;

// What writes to the console: write(2), or a test's stand-in for a
// terminal that takes bytes its own way. nullptr puts write(2) back.
using ConsoleWriter = ssize_t (*)(int fd, const void* bytes, std::size_t len);
void host_terminal_set_writer(ConsoleWriter writer);

// Chooses the console and takes it into raw mode.
void host_terminal_startup(TextScreen& screen);
// Draws the last picture and gives the terminal back.
void host_terminal_shutdown();

// The console's input descriptor, -1 when headless (or its input hung up).
int host_console_input_fd();
// Its input reached its end (the terminal hung up): stop reading it.
void host_console_input_ended();

// Draws the screen when it changed since the last picture.
void host_terminal_present();

// Around a child program.
void host_terminal_give_back();
void host_terminal_take_again();
// The console's descriptor a child program gets as its standard input and
// output, -1 when headless.
int host_console_output_fd();

// True when a COM port is the caller's line on standard input and output,
// or the BBSDEV.DRP that BBSDEV_DRP names says the caller is on them.
bool host_stdio_is_a_line();
// The console the door took by default, the terminal on standard input, is
// given back in the sysop's settings and nothing more is drawn on it (what
// the start-up drew before the drop file was read stays); the door goes on
// headless: the drop file made standard input the caller's line, or wants
// no local display. A console TINDREL_CONSOLE names stays.
void host_terminal_let_go_unless_named();

// A line for the sysop after the terminal is given back (CR LF after it);
// stderr when headless (LF). A console TINDREL_CONSOLE named (a tmux window
// that goes with the door, another terminal) gets it and stderr too, unless
// stderr is the caller's line or that same terminal. Every byte goes out as
// its code page 437 glyph.
void host_terminal_report(std::string_view line);

// A console that is one of many (a tmux window) takes the node's name, and
// rings when a caller pages; others are left as they are.
void host_terminal_serves_node(int node);
void host_terminal_page_alert();

// Async-signal-safe: the terminal's settings back, colours reset, cursor
// shown. The start-up installs it as the signal paths' emergency restore.
void host_terminal_emergency_restore();
