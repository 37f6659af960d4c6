// The machine a fuzz target runs a parser on: the text screen model for the
// console, a clock whose pauses return at once, a keyboard and a command
// line that a target may load with its input, and nothing behind the FOSSIL
// driver (no parser talks to a caller's port). The current directory is a
// temporary one, where the door's own files are written.
//
// run_reader writes the input as the drop file in a temporary directory and
// runs the reader on a drop path pointing there. The reader must end with
// the caller's record, with the damaged-file stop of a text reader (exit
// status 66), or with a runtime error stop of a binary reader given less
// than a record; any other halt, and any crash, is a finding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dropfiles/drop_readers.h"

struct Halt;

// Text readers end with the caller's record or stop with 66 on a damaged
// file; Record128 readers end with the record or stop with runtime error 100
// on less than a record; TextWithRefusals may also stop with 69, for a
// caller's line it cannot use.
enum class DropKind { Text, Record128, TextWithRefusals };

void run_reader(const std::uint8_t* data, std::size_t size, const char* file_name,
                DropReader reader, DropKind kind);

// The input as a file of the current (temporary) directory.
void write_fuzz_file(const char* name, const std::uint8_t* data, std::size_t size);
// The size of that file of the temporary directory; -1 when it is missing.
long fuzz_file_size(const char* name);

// Runs the parser on a fresh door context in local mode. A halt is a
// finding unless allowed says the parser may end that way.
void run_parser(void (*parser)(), bool (*allowed)(const Halt& h));

// The keys the keyboard gives from now on. Once they are used up, the next
// wait for a key ends the run (with a halt the target expects).
void load_keys(const std::uint8_t* data, std::size_t size);
// The command line: the input split at NUL bytes into arguments.
void load_arguments(const std::uint8_t* data, std::size_t size);
