// The line rules that several drop-file readers share: opening a text drop
// file or stopping with the reader's message, reading it strictly forward,
// the lines the door cannot do without, the two ways BBS packages lay out a
// caller's name on one line, and the port digit that sits in the 4th column
// of "COM1"-style lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/door_text.h"
#include "dropfiles/drop_readers.h"
#include "platform/pc/dos_file.h"
#include "platform/pc/text.h"

// A text drop file read strictly in order: asking for line n reads (and
// drops) every line before it, so a reader never looks back or ahead. Lines
// after the end of the data read as empty texts, which suits the lines that
// packages leave out and the door has a default for. A line the door cannot
// do without is read with needed_line, minutes or number_in: a file that
// ends before it, or a number out of its range, is damaged, and the door
// stops with 66 and a message that names the file as opened and the line.
class DropLines {
 public:
  // False when the file cannot be opened (missing, a directory, ...);
  // failure() tells why.
  bool open(std::string_view dos_name);
  const FileFault& failure() const { return file_.failure(); }
  void close() { file_.close(); }
  // The file as it was opened, as the messages name it.
  const Text& name() const { return name_; }

  // Line n (1-based), as a copy: two lines may be held at once. n must not
  // be below a line already asked for; asking for the same line again gives
  // it again.
  Text line(int n);
  // Line n, which must be in the file; what names it in the message.
  Text needed_line(int n, std::string_view what);
  // The number in text, a part of line n, from low to high.
  std::int32_t number_in(std::string_view text, int n, std::int32_t low, std::int32_t high,
                         std::string_view what);
  // A time left in text, a part of line n: a number from low up, and one
  // larger than the field holds is high, the most it holds (the control
  // file's MAXTIME then caps it), so that a caller with a lot of time is
  // neither turned away nor given a time that wrapped.
  std::int32_t time_in(std::string_view text, int n, std::int32_t low, std::int32_t high,
                       std::string_view what);
  // The caller's minutes left, a signed 16-bit count: line n, or a part of
  // it in text (read with needed_line(n, kMinutesLeft)).
  std::int16_t minutes(int n);
  std::int16_t minutes_in(std::string_view text, int n);

 private:
  [[noreturn]] void not_a_number(int n, std::int32_t low, std::int32_t high, std::string_view what);
  TextReader file_;
  Text name_;  // where the file is on the host, for the damaged file's message
  Text text_;
  int number_ = 0;
  int present_ = 0;  // the lines the file holds, as far as read
};

// What names the minutes line in a damaged file's message.
inline constexpr std::string_view kMinutesLeft = "minutes left";

// Shows the announcement on the console (none when empty), then opens the
// file named in the drop path; a file that cannot be opened ends the door
// with the reader's error message (halt_with_error, exit status 66).
void open_drop_file(DropLines& file, const DropSource& from, std::string_view announcement,
                    std::string_view file_name, std::string_view error);

// The reader's own words for a drop file it cannot open, then where the
// file was looked for on the host, why it could not be opened and what to
// do: "Cannot load DOOR.SYS: /srv/bbs/node1/DOOR.SYS: No such file or
// directory; ...".
Text drop_file_failure(std::string_view error, const FileFault& fault);

// A yes-or-no line: true when it is the word and nothing else, in the
// word's own case or in any (as each package's flag has always been read).
enum class WordCase : std::uint8_t { Exact, Any };
bool line_is(std::string_view line, std::string_view word, WordCase word_case = WordCase::Exact);

// The 4th character alone as a number ("COM2" gives 2); a line shorter than
// four characters, or a 4th character that is not a digit, gives 0.
std::uint8_t fourth_character_number(std::string_view line);

// First word, then the rest: the first name is everything before the first
// space, the last name everything after it, unchanged. No space: the whole
// line is the first name and the last name is empty.
void split_first_word(std::string_view line, CountedText<30>& first, CountedText<30>& last);

// The texts of a UTF-8 drop file (BBSDEV.DRP) in the code page: a character
// code page 437 has becomes its byte, one it lacks (or a malformed sequence)
// one '.'. C0 controls and DEL stay, for the printable rule to mend.
Text cp437_from_utf8(std::string_view utf8);
// The printable rule for UTF-8 kept as UTF-8: a C0 or C1 control, DEL or a
// malformed sequence becomes '.', every other character stays whole; a
// character that would not fit whole is left out, with everything after it.
CountedText<90> printable_utf8(std::string_view utf8);

// Split with run-together: every space (and a NUL byte too when nul_separates,
// as in the fixed-width name fields of binary drop files) switches from the
// first name to the last name and is dropped, so all words after the first are
// run together into the last name. Characters are taken as they are.
void split_run_together(std::string_view line, CountedText<30>& first, CountedText<30>& last,
                        bool nul_separates = false);
