// The descriptors a BBS lends the door for its caller's line, and the tty
// settings that go back with them.
//
// Principles of operation:
// - Only descriptors open when the process started can be lent: once
//   host_note_inherited_descriptors() has run, a number the door opened
//   itself (its signal pipe, a file) is no open descriptor to fd:N or a
//   drop file's handle. The start-up reads what is open from the system's
//   list of the process's descriptors; only where that list cannot be read
//   does it ask for every number up to the descriptor limit.
// - A lent tty runs raw while the door has it. Its settings are kept in a
//   restore slot while it does, so that a signal that ends the door (which
//   cannot wait for the line to close) puts them back: the slots are filled
//   before they are marked used, and the signal paths only read them.
#pragma once

#include <termios.h>

// Notes which descriptors the process was started with, before the door
// opens any of its own; only those may be lent from then on. Forgetting
// (for tests) makes every open descriptor lendable again.
void host_note_inherited_descriptors();
void host_forget_inherited_descriptors();
// The same note taken the way it is taken where the system's list cannot be
// read: a poll of every number up to the descriptor limit.
void host_note_inherited_descriptors_by_poll();

// The descriptor lent to COM port 1-4 by the drop file; -1 for none, and
// kLentStandardStreams for standard input and output lent as one line.
inline constexpr int kLentStandardStreams = -2;
int lent_descriptor(int port);
void lend_descriptor(int port, int fd);
// Open, and one the process came with: never one of the door's own.
bool descriptor_lendable(long fd);

// Keeps a lent tty's settings for the signal paths; the slot to forget
// them by, or -1 when every slot is taken.
int remember_lent_tty(int fd, const termios& settings);
void forget_lent_tty(int slot);
