/*
 * Sends messages with bar colour codes through write_colour_coded and checks both places they go:
 * the bytes the caller gets, and the text and colours on the local screen. A table drives one
 * parameterised test, and separate tests cover a caller without ANSI, an overlong message and the
 * colours as the caller's terminal renders them. Each test puts the caller on line before it
 * writes, then reads the results from the fixture's fake PC and the call record.
 */
#include "page/colour_coded.h"

#include <string>

#include "door/door_context.h"
#include "page/page_support.h"
#include "platform/pc/text_screen.h"

namespace {

// One message and what it must leave on both sides; colours needs exactly one hex digit for each
// character of shown, since the test builds its string over that length.
struct ColourCase {
  const char* name;
  std::string message;
  std::string caller_bytes;
  std::string shown;    // local row 1
  std::string colours;  // local foreground of each shown character, in hex
  int fore_after;
};

// The escape sequences follow from the PC colour number: 12 is 8 + 4, so the 8 becomes the bold
// "1;" and PC red, 4, becomes ANSI red, 31. Colour 5 has no 8 in it and gives "0;35". A message
// that does not begin with a bar gets white, "1;37", first.
const ColourCase kCases[] = {
    {.name = "no code is white",
     .message = "Hello",
     .caller_bytes = "\x1b[1;37mHello",
     .shown = "Hello",
     .colours = "FFFFF",
     .fore_after = 15},
    {.name = "codes change colour and are never shown",
     .message = "|12Paging|14 the sysop",
     .caller_bytes = "\x1b[1;31mPaging\x1b[1;33m the sysop",
     .shown = "Paging the sysop",
     .colours = "CCCCCCEEEEEEEEEE",
     .fore_after = 14},
    {.name = "second code in a row is text",
     .message = "|15|12Hi",
     .caller_bytes = "\x1b[1;37m|12Hi",
     .shown = "|12Hi",
     .colours = "FFFFF",
     .fore_after = 15},
    {.name = "digit then blank is colour 0",
     .message = "|5 x",
     .caller_bytes = "\x1b[0;30mx",
     .shown = "x",
     .colours = "0",
     .fore_after = 0},
    {.name = "blank then digit is skipped",
     .message = "| 9x",
     .caller_bytes = "\x1b[1;34mx",
     .shown = "x",
     .colours = "9",
     .fore_after = 9},
    {.name = "letters are colour 0",
     .message = "|ABx",
     .caller_bytes = "\x1b[0;30mx",
     .shown = "x",
     .colours = "0",
     .fore_after = 0},
    {.name = "a sign is not a colour",
     .message = "|-5x",
     .caller_bytes = "\x1b[0;30mx",
     .shown = "x",
     .colours = "0",
     .fore_after = 0},
    {.name = "code at the very end",
     .message = "abc|07",
     .caller_bytes = "\x1b[1;37mabc\x1b[0;37m",
     .shown = "abc",
     .colours = "FFF",
     .fore_after = 7},
    {.name = "bar and one digit at the end",
     .message = "abc|5",
     .caller_bytes = "\x1b[1;37mabc\x1b[0;35m",
     .shown = "abc",
     .colours = "FFF",
     .fore_after = 5},
    {.name = "a lone bar is colour 0",
     .message = "|",
     .caller_bytes = "\x1b[0;30m",
     .shown = "",
     .colours = "",
     .fore_after = 0},
    {.name = "empty message sets white only",
     .message = "",
     .caller_bytes = "\x1b[1;37m",
     .shown = "",
     .colours = "",
     .fore_after = 15},
    {.name = "bar inside the text starts a code",
     .message = "a|1",
     .caller_bytes = "\x1b[1;37ma\x1b[0;34m",
     .shown = "a",
     .colours = "F",
     .fore_after = 1},
};

class ColourCodedTest : public PageTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourCodedTest, CallerAndConsole) {
  const ColourCase& c = GetParam();
  caller_on_line();
  write_colour_coded(c.message);

  EXPECT_EQ(caller_got(), c.caller_bytes);
  EXPECT_EQ(screen_row(pc_.screen, 1), c.shown);
  std::string colours;
  // Screen columns count from 1 and the string from 0, hence the + 1; a foreground of 12 adds "C".
  // An empty shown adds nothing, so those rows rest on the bytes and fore_after.
  for (std::size_t i = 0; i < c.shown.size(); ++i)
    colours += "0123456789ABCDEF"[local_cell(pc_.screen, static_cast<int>(i) + 1, 1).fore];
  EXPECT_EQ(colours, c.colours);
  // The call record and the screen's attribute must agree. This is what checks a code with no text
  // behind it: "abc|07" shows only white letters yet leaves colour 7.
  EXPECT_EQ(door.current_fore, c.fore_after);
  EXPECT_EQ(pc_.screen.attr() & 0x0F, c.fore_after);
}

INSTANTIATE_TEST_SUITE_P(Messages, ColourCodedTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must be unique; a new row's name may hold blanks but
                           // no hyphen or comma.
                           std::string n;
                           for (char ch : std::string(info.param.name)) n += (ch == ' ') ? '_' : ch;
                           return n;
                         });

TEST_F(PageTest, ColourCodedWithoutAnsiKeepsColoursAndDropsCodes) {
  caller_on_line();
  door.ansi_colour = 0;
  write_colour_coded("|12Paging|14 now");
  EXPECT_EQ(caller_got(), "Paging now");
  EXPECT_EQ(screen_row(pc_.screen, 1), "Paging now");
  // Had the codes been applied, this cell would be 12 and the current colour 14.
  EXPECT_EQ(local_cell(pc_.screen, 1, 1).fore, 7);
  EXPECT_EQ(door.current_fore, 7);
}

TEST_F(PageTest, ColourCodedLongMessageIsCutAfterTheWhiteCode) {
  caller_on_line();
  std::string message(255, 'x');
  message[251] = 'y';  // the last character that still fits behind "|15"
  message[252] = 'z';
  write_colour_coded(message);
  // 255 less the 3 characters of "|15" leaves 252, indexes 0 to 251: y is sent and z is not.
  std::string expected = "\x1b[1;37m" + message.substr(0, 252);
  EXPECT_EQ(caller_got(), expected);
}

TEST_F(PageTest, ColourCodedColoursReachTheCallersScreen) {
  caller_on_line();
  write_colour_coded("|01a|02b|03c");
  EXPECT_EQ(caller_got(), "\x1b[0;34ma\x1b[0;32mb\x1b[0;36mc");
  // Blue and cyan are 1 and 3 on the PC but 34 and 36 in the sequences, so reading the cells back
  // proves that the conversion survives the round trip.
  CallerScreen caller(caller_got());
  EXPECT_EQ(caller.row_text(1), "abc");
  EXPECT_EQ(caller.cell(1, 1).fore, 1);
  EXPECT_EQ(caller.cell(2, 1).fore, 2);
  EXPECT_EQ(caller.cell(3, 1).fore, 3);
}

}  // namespace
