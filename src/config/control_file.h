// The control file: the installer's keyword lines that tune the door layer.
//
// A line is words separated by spaces (a tab is part of a word); a line whose
// first or second character is ";" is a comment. The first word is the
// keyword, the second the value word, both upper-cased; the text value of the
// name keywords is the rest of the line with its case and inner spaces kept.
#pragma once

#include <string_view>

#include "platform/pc/text.h"

// Defaults, then the file named (exactly that name), then the command line,
// whose logon option replaces BBSTYPE. A missing file and a BBSTYPE or STATUS
// value that is not allowed stop the door through halt_with_error.
void read_control_file(std::string_view name);

// The n-th word (1 to 3) of the line, upper-cased; empty when there is none.
Text line_word(std::string_view line, int n);
// Everything after the first word and the spaces behind it, trailing spaces
// removed, case unchanged.
Text line_rest(std::string_view line);
// 0 for an empty, blank or comment line; otherwise how many of the first
// three words are there.
int count_line_words(std::string_view line);
