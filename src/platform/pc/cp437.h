// Code page 437, the PC's character set, and its glyphs in Unicode.
//
// Every screen byte is a character on the PC, the control range included, so
// the table has a glyph for all 256 bytes. The sysop's terminal and a caller
// on a UTF-8 terminal both see the screen through it.
#pragma once

#include <cstdint>

// A glyph's UTF-8 bytes: 1 to 3 of them.
struct Utf8Glyph {
  std::uint8_t len;
  char bytes[3];
};

// Unicode code point of the code page 437 glyph of a screen byte.
char32_t cp437_to_unicode(std::uint8_t ch);
// Its UTF-8 form.
const Utf8Glyph& cp437_utf8(std::uint8_t ch);
// The screen byte whose glyph is the code point (0x80-0xFF glyphs and plain
// ASCII only; the control-range glyphs are not typed keys); -1 when none.
int unicode_to_cp437(char32_t code);

// UTF-8 from a caller's terminal, byte by byte, as screen bytes. ASCII
// stays as it is, control bytes included. A character that code page 437
// lacks (its control-range glyphs among them, which are no typed keys) is
// one kLackedCharacter; a malformed or overlong sequence and a continuation
// byte out of place are dropped: none of their bytes comes through.
constexpr std::uint8_t kLackedCharacter = '.';
class Utf8ToCp437 {
 public:
  // The screen byte that b completes; -1 while a character is still
  // incomplete or when it was dropped.
  int take(std::uint8_t b);

 private:
  char32_t code_ = 0;
  char32_t least_ = 0;  // below this the sequence was overlong
  std::uint8_t needed_ = 0;
};
