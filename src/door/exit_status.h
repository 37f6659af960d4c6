// The door's exit statuses, for the BBS and for the sysop's scripts.
//
// Every end the door controls that did its job exits 0: a page that ran, a
// refused page, a lost carrier, the time used up, the help screen. The ends
// where it could not do its job take the sysexits.h numbers, which stay
// clear of the runtime error numbers (2 to 18, 100 to 106, 150 to 162, 200
// to 217) that a file failure exits with, and of 128 + N for signal N.
#pragma once

enum ExitStatus : int {
  kExitDone = 0,
  kExitUsage = 64,             // EX_USAGE: a long option the door does not know
  kExitNoDropFile = 66,        // EX_NOINPUT: the drop file is missing or unreadable
  kExitNoCallerLine = 69,      // EX_UNAVAILABLE: the caller's line cannot be had
  kExitNobodyCanType = 69,     // EX_UNAVAILABLE: no console and no caller's line: no key can come
  kExitBadConfiguration = 78,  // EX_CONFIG: tindrel.ctl or tindrel.cfg missing or invalid
};
