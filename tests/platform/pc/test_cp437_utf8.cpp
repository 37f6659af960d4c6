/*
 * Feeds UTF-8 byte by byte through a fresh decoder and compares the CP437 bytes that come out. The
 * first test covers typed text, unmapped characters and broken sequences; the second takes each
 * glyph of the upper half from cp437_utf8 and expects its own code back.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/pc/cp437.h"

// The cases below are tables laid out by hand, one case a row.
// clang-format off

namespace {

std::string decode(const std::string& utf8) {
  Utf8ToCp437 d;
  std::string out;
  for (char c : utf8) {
    // A negative result means this byte completed nothing. A sequence still unfinished at the end
    // therefore adds nothing, as with a lone E9.
    int b = d.take(static_cast<std::uint8_t>(c));
    if (b >= 0) out += static_cast<char>(b);
  }
  return out;
}

TEST(Utf8ToCp437, TypedUtf8BecomesScreenBytes) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string cp437;
  } cases[] = {
      {"ascii and controls", "ab\r\x1b[A\x7f", "ab\r\x1b[A\x7f"},
      {"latin", "\xc3\xa9t\xc3\xa9", "\x82t\x82"},                       // été
      {"box drawing", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97", "\xc9\xcd\xbb"},  // ╔═╗
      {"shade and nbsp", "\xe2\x96\x91\xc2\xa0", "\xb0\xff"},
      {"missing from cp437 is one dot", "a\xe2\x82\xac" "b", "a.b"},     // €
      {"four-byte character is one dot", "a\xf0\x9f\x98\x80" "b", "a.b"},  // 😀
      {"control-range glyph is no key", "\xe2\x99\xaa", "."},            // ♪ would be Enter
      {"Müller café ½", "M\xc3\xbcller caf\xc3\xa9 \xc2\xbd", "M\x81ller caf\x82 \xab"},
      {"stray continuation", "a\x80\xbf" "b", "ab"},
      {"cut short by ascii", "\xc3" "a", "a"},
      {"cut short by a new character", "\xe2\x95\xc3\xa9", "\x82"},
      {"overlong slash", "\xc0\xaf\xe0\x80\xaf", ""},
      {"overlong A in three bytes", "\xe0\x81\x81", ""},
      {"bytes never valid", "\xf5\xff\xfe", ""},
      {"latin-1 caller's byte", "\xe9", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.utf8), c.cp437);
  }
}

TEST(Utf8ToCp437, EveryGlyphAboveAsciiRoundTrips) {
  // The counter is an int because a std::uint8_t would wrap from FF to 0 and never reach 0x100.
  for (int ch = 0x80; ch < 0x100; ++ch) {
    const Utf8Glyph& g = cp437_utf8(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(decode(std::string(g.bytes, g.len)), std::string(1, static_cast<char>(ch))) << ch;
  }
}

}  // namespace
