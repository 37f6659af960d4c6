// The line rules that several drop-file readers share: opening a text drop
// file or stopping with the reader's message, reading it strictly forward,
// the number rule kept in a word or a byte, the two
// ways BBS packages lay out a caller's name on one line, and the port digit
// that sits in the 4th column of "COM1"-style lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/door_text.h"
#include "platform/pc/dos_file.h"
#include "platform/pc/text.h"

// A text drop file read strictly in order: asking for line n reads (and
// drops) every line before it, so a reader never looks back or ahead. Lines
// after the end of the data read as empty texts.
class DropLines {
 public:
  // False when the file cannot be opened (missing, a directory, ...).
  bool open(std::string_view dos_name) { return file_.open(dos_name); }
  void close() { file_.close(); }

  // Line n (1-based), as a copy: two lines may be held at once. n must not
  // be below a line already asked for; asking for the same line again gives
  // it again.
  Text line(int n);

 private:
  TextReader file_;
  Text text_;
  int number_ = 0;
};

// Shows the announcement on the console (none when empty), then opens the
// file named in the drop path; a file that cannot be opened ends the door
// with the reader's error message (halt_with_error, exit status 66).
void open_drop_file(DropLines& file, std::string_view announcement, std::string_view file_name,
                    std::string_view error);

// The 4th character alone as a number ("COM2" gives 2); a line shorter than
// four characters, or a 4th character that is not a digit, gives 0.
std::uint8_t fourth_character_number(std::string_view line);

// First word, then the rest: the first name is everything before the first
// space, the last name everything after it, unchanged. No space: the whole
// line is the first name and the last name is empty.
void split_first_word(std::string_view line, CountedText<30>& first, CountedText<30>& last);

// Split with run-together: every space (and a NUL byte too when nul_separates,
// as in the fixed-width name fields of binary drop files) switches from the
// first name to the last name and is dropped, so all words after the first are
// run together into the last name. Characters are taken as they are.
void split_run_together(std::string_view line, CountedText<30>& first, CountedText<30>& last,
                        bool nul_separates = false);
