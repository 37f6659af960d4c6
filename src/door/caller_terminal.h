// What the caller's terminal takes, as the host settings say.
//
// TINDREL_CALLER_CHARSET: "cp437" (the PC's bytes as they are), "utf8"
// (glyph bytes sent as their UTF-8 characters, UTF-8 typed taken as code
// page 437) or "auto" (the terminal is asked, below). Unset, or any other
// value, it is auto, on every kind of line: a terminal at the far end of a
// BBS's pty or stdio chain answers as one on a telnet line does, and a BBS
// that converts the door's CP437 itself makes the block three glyphs, so
// the answer keeps cp437 there too. Where the drop file names the caller's
// character set (BBSDEV.DRP's encoding), auto takes its word and nothing is
// asked; cp437 and utf8 still win over it.
//
// TINDREL_CALLER_CLEAR: "ansi" (the form feed, then ESC [2J ESC [H: BBS
// terminals clear on either, today's terminals on the second) or "ff" (the
// form feed alone). Unset, or any other value, it is ansi.
//
// Asking the terminal: at the start of a line the door sends one character
// as complete UTF-8 (a full block, three bytes) and a cursor position
// request, ESC [6n. A UTF-8 terminal draws one cell and answers column 2; a
// code page 437 terminal draws the three bytes as three characters and
// answers column 4. Column 2 is utf8; any other answer, or none within half
// a second, is cp437. What the character drew is blanked, and the answer
// never reaches the caller's keys: one that comes later still is dropped
// whole at the key wait (door/door_input.h). Nothing of this goes to the
// local console.
#pragma once

// Reads both settings into the door record; once, at start-up.
void read_caller_terminal_settings();

// Asks the caller's terminal for its character set when the setting is
// auto; once, after the port is open and before the first screen.
void tell_caller_charset();
