// The signals that end the door, turned into a halt where it waits.
//
// SIGHUP, SIGTERM and SIGINT only note the signal (and wake any wait through
// a pipe); the key test and the pauses see it and halt with 128 + the signal
// number, so the exit procedures run and the console is given back as on any
// other halt. A second such signal before the first was seen means the door
// is stuck outside its waits: the console is restored on the spot (through
// the emergency restore that the console installs) and the process ends. A
// fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) restores the console the
// same way and then takes its default course. On both paths the ttys that
// the BBS lent as caller's lines get their settings back too. SIGPIPE is
// ignored: a closed line shows as a failed write. SIGWINCH asks for a repaint.
#pragma once

#include <spawn.h>

void host_signal_startup();
// What the signal paths call to give the console back: it must be
// async-signal-safe. nullptr (the start) restores nothing.
using EmergencyRestore = void (*)();
void host_set_emergency_restore(EmergencyRestore restore);
// The same for the lent lines' terminal settings, which the line unit
// installs when it first holds a lent tty.
void host_set_line_restore(EmergencyRestore restore);
// The read end of the signal pipe, for the waits.
int host_signal_fd();
// Empties the signal pipe after a wait it ended.
void host_drain_signal_fd();
// Halts with 128 + the signal when an ending signal is pending.
void host_check_signal();
// While set, an ending signal makes a blocking call the door is in (a wait
// for a lock) come back with EINTR instead of going on, so that the door
// can halt at once; cleared, such calls go on by themselves again.
void host_signals_interrupt_calls(bool interrupt);
// True once since the last call when the terminal was resized.
bool host_take_resize();

// While a child program runs: SIGINT and SIGQUIT from the sysop's keyboard
// belong to the child, and the door ignores them (as a command interpreter
// does for the program it runs).
void host_signals_for_child(bool child_running);
// A child the door starts begins with every signal in its default state
// and none blocked, whatever the door ignores (SIGPIPE) or blocks.
void host_child_signals_default(posix_spawnattr_t& attr);
