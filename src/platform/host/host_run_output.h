// A program run for what it prints: tmux asked about the sysop's session,
// the notifier asked to list and try its channels. The program is a path,
// or a bare name found on PATH; no shell. It gets /dev/null as standard
// input, one pipe as standard output and error, the signals' default
// handling and none of the door's descriptors, a caller's line lent by the
// BBS least of all (a tmux server it starts lives on). Nothing is
// allocated: what it prints goes into the caller's buffer.
#pragma once

#include <cstddef>

struct ProgramOutput {
  enum class End { NotRun, TimedOut, Exited, Signalled } end = End::NotRun;
  int status = -1;  // the exit status, when it exited
  int error = 0;    // why it could not be run (an errno), when it was not
  bool succeeded() const { return end == End::Exited && status == 0; }
};

// Runs program with argv (argv[0] first, nullptr last) and collects what it
// prints into out, which is always ended; a program still running after
// timeout_ms is killed.
ProgramOutput host_run_for_output(const char* program, const char* const argv[], char* out,
                                  std::size_t cap, int timeout_ms);
