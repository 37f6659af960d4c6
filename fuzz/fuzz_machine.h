// The machine a fuzz target runs a drop-file reader on: the text screen
// model for the console, a clock whose pauses return at once, and nothing
// behind the keyboard, the process or the FOSSIL driver (the readers use
// none of them).
//
// run_reader writes the input as the drop file in a temporary directory and
// runs the reader with drop_path pointing there. The reader must end with
// the caller's data or with a runtime error stop of a binary reader given
// less than a record; any other halt, and any crash, is a finding.
#pragma once

#include <cstddef>
#include <cstdint>

enum class DropKind { Text, Record128 };

void run_reader(const std::uint8_t* data, std::size_t size, const char* file_name, void (*reader)(),
                DropKind kind);
