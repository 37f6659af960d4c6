#include "platform/terminal/key_decoder.h"

#include <cstring>

#include "platform/pc/cp437.h"
#include "platform/pc/scan_codes.h"

namespace {

struct SequenceKey {
  const char* seq;  // the bytes after ESC [ or ESC O
  std::uint8_t scan;
};

// After ESC [: xterm's cursor block, the vt220 editing keys (and rxvt's
// Home and End as 7~ and 8~), the vt220 function keys.
constexpr SequenceKey kCsiKeys[] = {
    {"A", kScanUp},       {"B", kScanDown},     {"C", kScanRight},    {"D", kScanLeft},
    {"H", kScanHome},     {"F", kScanEnd},      {"1~", kScanHome},    {"2~", kScanIns},
    {"3~", kScanDel},     {"4~", kScanEnd},     {"5~", kScanPgUp},    {"6~", kScanPgDn},
    {"7~", kScanHome},    {"8~", kScanEnd},     {"11~", kScanF1},     {"12~", kScanF1 + 1},
    {"13~", kScanF1 + 2}, {"14~", kScanF1 + 3}, {"15~", kScanF1 + 4}, {"17~", kScanF1 + 5},
    {"18~", kScanF1 + 6}, {"19~", kScanF1 + 7}, {"20~", kScanF1 + 8}, {"21~", kScanF1 + 9},
};

// After ESC O: the cursor block in application mode and xterm's F1-F4.
constexpr SequenceKey kSs3Keys[] = {
    {"A", kScanUp},  {"B", kScanDown}, {"C", kScanRight},  {"D", kScanLeft},   {"H", kScanHome},
    {"F", kScanEnd}, {"P", kScanF1},   {"Q", kScanF1 + 1}, {"R", kScanF1 + 2}, {"S", kScanF1 + 3},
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
    extended(out, kScanCtrlAt);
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
  if (d.state == KeyDecoderState::Ss3 && d.seq_len == 0) extended(out, alt_scan_code('O'));
  to_ground(d);
}

void decode_key_byte(KeyDecoder& d, std::uint8_t b, std::uint64_t now_ms, DecodedKeys& out) {
  decode_key_timeout(d, now_ms, out);
  d.last_ms = now_ms;
  switch (d.state) {
    case KeyDecoderState::Ground: ground(d, b, out); return;
    case KeyDecoderState::Escape:
      if (b == '[') {
        d.state = KeyDecoderState::Csi;
      } else if (b == 'O') {
        d.state = KeyDecoderState::Ss3;
      } else if (is_letter(b)) {
        extended(out, alt_scan_code(static_cast<char>(b)));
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
        extended(out, static_cast<std::uint8_t>(kScanF1 + (b - 'A')));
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
