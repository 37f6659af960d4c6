#include "platform/terminal/key_decoder.h"

#include <cstring>

#include "platform/terminal/cp437.h"

namespace {

struct SequenceKey {
  const char* seq;  // the bytes after ESC [ or ESC O
  std::uint8_t scan;
};

constexpr std::uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
constexpr std::uint8_t kHome = 71, kEnd = 79, kPgUp = 73, kPgDn = 81, kIns = 82, kDel = 83;
constexpr std::uint8_t kF1 = 59;

// After ESC [: xterm's cursor block, the vt220 editing keys (and rxvt's
// Home and End as 7~ and 8~), the vt220 function keys.
constexpr SequenceKey kCsiKeys[] = {
    {"A", kUp},     {"B", kDown},      {"C", kRight},     {"D", kLeft},
    {"H", kHome},   {"F", kEnd},       {"1~", kHome},     {"2~", kIns},
    {"3~", kDel},   {"4~", kEnd},      {"5~", kPgUp},     {"6~", kPgDn},
    {"7~", kHome},  {"8~", kEnd},      {"11~", kF1},      {"12~", kF1 + 1},
    {"13~", kF1 + 2}, {"14~", kF1 + 3}, {"15~", kF1 + 4}, {"17~", kF1 + 5},
    {"18~", kF1 + 6}, {"19~", kF1 + 7}, {"20~", kF1 + 8}, {"21~", kF1 + 9},
};

// After ESC O: the cursor block in application mode and xterm's F1-F4.
constexpr SequenceKey kSs3Keys[] = {
    {"A", kUp},   {"B", kDown}, {"C", kRight},  {"D", kLeft},   {"H", kHome},
    {"F", kEnd},  {"P", kF1},   {"Q", kF1 + 1}, {"R", kF1 + 2}, {"S", kF1 + 3},
};

// The Alt scan code of each letter, a to z: the PC keyboard's rows
// Q-P 16-25, A-L 30-38, Z-M 44-50.
constexpr std::uint8_t kAltScan[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

constexpr std::uint8_t kEsc = 27;

bool is_final(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool is_parameter(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }  // with intermediates
bool is_letter(std::uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

template <std::size_t N>
int lookup(const SequenceKey (&table)[N], const KeyDecoder& d) {
  for (const SequenceKey& k : table)
    if (std::strlen(k.seq) == d.seq_len && std::memcmp(k.seq, d.seq, d.seq_len) == 0) return k.scan;
  return -1;
}

void extended(DecodedKeys& out, std::uint8_t scan) {
  out.push(0);
  out.push(scan);
}

void to_ground(KeyDecoder& d) {
  d.state = KeyDecoderState::Ground;
  d.seq_len = 0;
  d.seq_overflow = false;
  d.utf8_left = 0;
}

void append(KeyDecoder& d, std::uint8_t b) {
  if (d.seq_len < sizeof(d.seq))
    d.seq[d.seq_len++] = b;
  else
    d.seq_overflow = true;
}

// The end of a CSI or SS3 sequence: its key, or nothing for one unknown.
template <std::size_t N>
void finish_sequence(KeyDecoder& d, const SequenceKey (&table)[N], DecodedKeys& out) {
  int scan = d.seq_overflow ? -1 : lookup(table, d);
  if (scan >= 0) extended(out, static_cast<std::uint8_t>(scan));
  to_ground(d);
}

void ground(KeyDecoder& d, std::uint8_t b, DecodedKeys& out) {
  if (b == kEsc) {
    d.state = KeyDecoderState::Escape;
  } else if (b == '\r' || b == '\n') {
    out.push(13);
  } else if (b == 127 || b == 8) {
    out.push(8);
  } else if (b == 0) {
    extended(out, 3);  // Ctrl-@ on the PC
  } else if (b < 0x80) {
    out.push(b);
  } else if (b >= 0xC2 && b <= 0xDF) {
    d.state = KeyDecoderState::Utf8;
    d.code = b & 0x1F;
    d.utf8_left = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    d.state = KeyDecoderState::Utf8;
    d.code = b & 0x0F;
    d.utf8_left = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    d.state = KeyDecoderState::Utf8;
    d.code = b & 0x07;
    d.utf8_left = 3;
  }
  // Any other byte of 80h or above starts no character: dropped.
}

void utf8_continue(KeyDecoder& d, std::uint8_t b, DecodedKeys& out) {
  d.code = (d.code << 6) | (b & 0x3F);
  if (--d.utf8_left > 0) return;
  // The glyph table has no code point below 80h above ASCII, so overlong
  // forms and surrogates simply find nothing.
  int ch = d.code >= 0x80 ? unicode_to_cp437(d.code) : -1;
  if (ch >= 0) out.push(static_cast<std::uint8_t>(ch));
  to_ground(d);
}

}  // namespace

bool key_decoder_partial(const KeyDecoder& d) { return d.state != KeyDecoderState::Ground; }

std::uint64_t key_decoder_deadline(const KeyDecoder& d) { return d.last_ms + kEscapeTimeoutMs; }

void decode_key_timeout(KeyDecoder& d, std::uint64_t now_ms, DecodedKeys& out) {
  if (!key_decoder_partial(d) || now_ms < key_decoder_deadline(d)) return;
  if (d.state == KeyDecoderState::Escape) out.push(kEsc);
  // ESC O with nothing after it was Alt and the letter O.
  if (d.state == KeyDecoderState::Ss3 && d.seq_len == 0) extended(out, kAltScan['o' - 'a']);
  to_ground(d);
}

void decode_key_byte(KeyDecoder& d, std::uint8_t b, std::uint64_t now_ms, DecodedKeys& out) {
  decode_key_timeout(d, now_ms, out);
  d.last_ms = now_ms;
  switch (d.state) {
    case KeyDecoderState::Ground:
      ground(d, b, out);
      return;
    case KeyDecoderState::Escape:
      if (b == '[') {
        d.state = KeyDecoderState::Csi;
      } else if (b == 'O') {
        d.state = KeyDecoderState::Ss3;
      } else if (is_letter(b)) {
        extended(out, kAltScan[(b | 0x20) - 'a']);
        to_ground(d);
      } else if (b == kEsc) {
        out.push(kEsc);  // the first of two is a key; the second may start a sequence
      } else {
        out.push(kEsc);
        to_ground(d);
        ground(d, b, out);
      }
      return;
    case KeyDecoderState::Csi:
      if (d.seq_len == 0 && b == '[') {
        d.state = KeyDecoderState::LinuxFunction;
      } else if (is_parameter(b)) {
        append(d, b);
      } else if (is_final(b)) {
        append(d, b);
        finish_sequence(d, kCsiKeys, out);
      } else {
        to_ground(d);  // broken off: the partial sequence is dropped
        ground(d, b, out);
      }
      return;
    case KeyDecoderState::Ss3:
      if (b >= 0x30 && b <= 0x3F) {
        append(d, b);
      } else if (is_final(b)) {
        append(d, b);
        finish_sequence(d, kSs3Keys, out);
      } else {
        to_ground(d);
        ground(d, b, out);
      }
      return;
    case KeyDecoderState::LinuxFunction:
      if (b >= 'A' && b <= 'E') {
        extended(out, static_cast<std::uint8_t>(kF1 + (b - 'A')));
        to_ground(d);
      } else if (is_final(b)) {
        to_ground(d);
      } else {
        to_ground(d);
        ground(d, b, out);
      }
      return;
    case KeyDecoderState::Utf8:
      if ((b & 0xC0) == 0x80) {
        utf8_continue(d, b, out);
      } else {
        to_ground(d);
        ground(d, b, out);
      }
      return;
  }
}
