// What the caller's terminal takes, as the host settings say:
// TINDREL_CALLER_CHARSET "cp437" (the PC's bytes as they are) or "utf8"
// (glyph bytes sent as their UTF-8 characters, UTF-8 typed taken as code
// page 437), and TINDREL_CALLER_CLEAR "ff" (the form feed) or "ansi" (the
// form feed, then ESC [2J ESC [H for an ANSI caller). Any other value is
// the default: cp437 and ff.
#pragma once

// Reads both settings into the door record; once, at start-up.
void read_caller_terminal_settings();
