// Messages with colour codes: a bar and two characters giving a foreground
// colour number, as in "|12Paging|14 the sysop".
#pragma once

#include <string_view>

// Door output of the message, each code turned into set_fore_colour; no line
// end. A message that does not start with a code starts in white.
void write_colour_coded(std::string_view text);
