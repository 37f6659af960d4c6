// The two requests a Linux program answers before doing anything else:
// --help and --version, each only as the one argument. Any other command
// line is the door's own (slash options, "?" for the sysop's help screen).
#pragma once

// The text to print on standard output for such a request; nullptr when
// the command line is not one, so the door runs.
const char* program_info_answer(int argc, const char* const* argv);

// The usage alone, for a command line the door cannot take.
const char* program_usage();
