/*
 * Replays timed terminal input through the key decoder and compares the PC key bytes that come
 * out. A table case gets a fresh decoder, and its arrivals go in byte by byte with their time, or
 * as a bare time-out when they carry no bytes. What has been read of an escape sequence or a UTF-8
 * character stays in the decoder between calls, so the order of bytes and times decides the
 * result. A last test looks at that pending state and its deadline directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

// The cases below are tables laid out by hand, one case a row.
// clang-format off

namespace {

// Bytes arriving together at one moment; empty bytes only let the time pass
// (the caller's wait ended and it asks for the time-out).
struct Arrival {
  // Time on one clock for the whole case, not a gap since the arrival before.
  std::uint64_t at_ms;
  std::string bytes;
};

struct KeyCase {
  const char* what;
  std::vector<Arrival> input;
  std::string keys;  // the PC key bytes expected, in order
};

// An extended key is a zero byte followed by a scan code, so ext(72) is the bytes 0, 72. The zero
// is built with a count because a plain "\0" literal would give an empty string.
std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

std::string decode(const std::vector<Arrival>& input) {
  KeyDecoder d;
  std::string keys;
  auto take = [&keys](const DecodedKeys& out) {
    // Appending by count keeps the zero bytes of extended keys, and takes in several keys from one
    // call: in "ESC and a digit" the digit releases both the held ESC and itself.
    keys.append(reinterpret_cast<const char*>(out.bytes), out.count);
  };
  for (const Arrival& a : input) {
    if (a.bytes.empty()) {
      DecodedKeys out;
      decode_key_timeout(d, a.at_ms, out);
      take(out);
    }
    for (char c : a.bytes) {
      DecodedKeys out;
      // The cast keeps bytes from 0x80 up positive where char is signed; UTF-8 input depends on
      // it.
      decode_key_byte(d, static_cast<std::uint8_t>(c), a.at_ms, out);
      take(out);
    }
  }
  return keys;
}

std::string printable(const std::string& keys) {
  std::string s;
  // Decimal numbers make zero and control bytes readable in a failure: ext(72) prints as "0 72 ".
  for (unsigned char c : keys) s += std::to_string(c) + " ";
  return s;
}

// The time limit is inclusive: a lone ESC gives nothing at 49 ms and becomes a key at 50. With ESC
// at 0 and h at 80, no time-out call comes between, so the decoder must notice from h's own time
// that the ESC had expired. Literals such as "\x1b" "a" are split because a hex escape would take
// in the following a or 1 as another digit.
const std::vector<KeyCase> kCases = {
    // Ordinary keys.
    {"plain bytes", {{0, "aZ9 ~"}}, "aZ9 ~"},
    {"CR is Enter", {{0, "\r"}}, "\r"},
    {"LF is Enter too", {{0, "\n"}}, "\r"},
    {"DEL is Backspace", {{0, "\x7f"}}, "\b"},
    {"BS is Backspace", {{0, "\b"}}, "\b"},
    {"Tab and Ctrl-A as they are", {{0, "\t\x01"}}, "\t\x01"},
    {"Ctrl-@ is the extended key 3, never a bare 0", {{0, std::string(1, '\0')}}, ext(3)},
    // Cursor keys, both forms.
    {"CSI arrows", {{0, "\x1b[A\x1b[B\x1b[D\x1b[C"}}, ext(72) + ext(80) + ext(75) + ext(77)},
    {"SS3 arrows", {{0, "\x1bOA\x1bOB\x1bOD\x1bOC"}}, ext(72) + ext(80) + ext(75) + ext(77)},
    {"xterm Home End", {{0, "\x1b[H\x1b[F\x1bOH\x1bOF"}}, ext(71) + ext(79) + ext(71) + ext(79)},
    {"vt220 editing keys",
     {{0, "\x1b[1~\x1b[4~\x1b[5~\x1b[6~\x1b[2~\x1b[3~"}},
     ext(71) + ext(79) + ext(73) + ext(81) + ext(82) + ext(83)},
    {"rxvt Home End", {{0, "\x1b[7~\x1b[8~"}}, ext(71) + ext(79)},
    // Function keys in every form.
    {"xterm F1-F4", {{0, "\x1bOP\x1bOQ\x1bOR\x1bOS"}}, ext(59) + ext(60) + ext(61) + ext(62)},
    {"vt220 F1-F5",
     {{0, "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"}},
     ext(59) + ext(60) + ext(61) + ext(62) + ext(63)},
    {"Linux console F1-F5",
     {{0, "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}},
     ext(59) + ext(60) + ext(61) + ext(62) + ext(63)},
    {"F6-F10",
     {{0, "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}},
     ext(64) + ext(65) + ext(66) + ext(67) + ext(68)},
    // Alt and a letter, either case, each keyboard row's ends.
    {"Alt-H", {{0, "\x1bh"}}, ext(35)},
    {"Alt-H typed with shift", {{0, "\x1bH"}}, ext(35)},
    {"row Q-P", {{0, "\x1bq\x1bp"}}, ext(16) + ext(25)},
    {"row A-L", {{0, "\x1b" "a\x1bl"}}, ext(30) + ext(38)},
    {"row Z-M", {{0, "\x1bz\x1bm"}}, ext(44) + ext(50)},
    {"ESC O alone is Alt-O once its time is up", {{0, "\x1bO"}, {60, ""}}, ext(24)},
    // ESC on its own.
    {"a lone ESC waits for its time", {{0, "\x1b"}, {49, ""}}, ""},
    {"a lone ESC after its time", {{0, "\x1b"}, {50, ""}}, "\x1b"},
    {"a letter after the time is no Alt", {{0, "\x1b"}, {80, "h"}}, "\x1bh"},
    {"ESC ESC: the first is a key", {{0, "\x1b\x1b[A"}}, "\x1b" + ext(72)},
    {"ESC and a digit", {{0, "\x1b" "1"}}, "\x1b" "1"},
    // Sequences that name no key vanish whole.
    {"unknown final", {{0, "\x1b[Zx"}}, "x"},
    {"unknown number", {{0, "\x1b[99~y"}}, "y"},
    {"modified arrow", {{0, "\x1b[1;5Ax"}}, "x"},
    {"device attributes report", {{0, "\x1b[?1;2c"}}, ""},
    {"bracketed paste markers", {{0, "\x1b[200~hi\x1b[201~"}}, "hi"},
    {"SS3 with a parameter", {{0, "\x1bO2Px"}}, "x"},
    {"Linux form with another letter", {{0, "\x1b[[Zx"}}, "x"},
    {"a sequence too long for any key", {{0, "\x1b[" + std::string(40, '1') + "~x"}}, "x"},
    {"broken off by Enter", {{0, "\x1b[1\r"}}, "\r"},
    {"unfinished and timed out", {{0, "\x1b[1"}, {60, ""}, {61, "z"}}, "z"},
    // UTF-8 from the terminal.
    {"accented letter", {{0, "\xc3\xa9"}}, "\x82"},
    {"box drawing", {{0, "\xe2\x95\x94\xe2\x96\x91"}}, "\xc9\xb0"},
    {"no glyph in the code page", {{0, "\xe2\x82\xac" "a"}}, "a"},
    {"stray continuation and invalid bytes", {{0, "\x80\xff\xc0\xafq"}}, "q"},
    {"a character broken off", {{0, "\xc3" "a"}}, "a"},
};

TEST(KeyDecoder, DecodesTheTable) {
  for (const KeyCase& c : kCases)
    EXPECT_EQ(printable(decode(c.input)), printable(c.keys)) << c.what;
}

TEST(KeyDecoder, PartialStateAndDeadline) {
  KeyDecoder d;
  DecodedKeys out;
  decode_key_byte(d, 27, 1000, out);
  // A held ESC may still begin a sequence, so the decoder counts as partial and offers a deadline
  // for the caller's wait.
  EXPECT_TRUE(key_decoder_partial(d));
  EXPECT_EQ(key_decoder_deadline(d), 1000 + kEscapeTimeoutMs);
  decode_key_byte(d, '[', 1010, out);
  EXPECT_EQ(key_decoder_deadline(d), 1010 + kEscapeTimeoutMs);  // each byte gives it more time
  decode_key_byte(d, 'A', 1020, out);
  EXPECT_FALSE(key_decoder_partial(d));
  // Up arrow is one key but two bytes, 0 and 72, and count is in bytes.
  EXPECT_EQ(out.count, 2);
}

}  // namespace
