// The PC on a Linux host: the console terminal (TINDREL_CONSOLE), the
// adapter (TINDREL_VIDEO), the key test time (TINDREL_KEY_TEST_US), the real
// clock, program launch and the caller's lines (TINDREL_COM1..4).
#pragma once

#include <string_view>

// Builds the host machine and installs it as pc(), with the host lines behind
// its UARTs; takes the console's terminal into raw mode (when there is one)
// and installs the signal handling that turns SIGHUP, SIGTERM and SIGINT
// into a halt.
void host_pc_startup(int argc, char** argv);
// Draws the screen as it is now, when it changed since the last picture.
void host_pc_present();
// Draws the last screen, gives the terminal back as the sysop had it.
void host_pc_shutdown();
// A message for the sysop after the console is given back (the runtime
// error stop, the door's last words): written on the console's terminal, or
// stderr when headless; both for a console of its own (host_terminal.h).
void host_report(std::string_view line);
