// The sysop terminal's bytes as PC keys.
//
// Principles of operation:
// - Ordinary bytes are keys as they are; Enter (CR, or LF) is 13, Backspace
//   (DEL or BS) is 8. Ctrl-@ (NUL) is the PC's extended key 0, 3, so a bare 0
//   never reaches the door, where it would start an extended key.
// - An escape sequence becomes an extended key, 0 then the scan code: the
//   cursor block, the editing keys and F1-F10 in the forms of xterm, the
//   vt220 and the Linux console. ESC then a letter is Alt and that letter.
// - A sequence that is complete but names no key (a CSI or SS3 with any
//   parameters and a final byte, a report the terminal volunteers) is dropped
//   whole: none of its bytes becomes a key.
// - A lone ESC is a key only once the next byte has failed to come for
//   kEscapeTimeoutMs. The decoder never waits itself: the caller's clock
//   stamps every byte, and the caller asks for the time-out when its wait
//   for input ends (key_decoder_deadline says when).
// - UTF-8 from the terminal is mapped back to the code page 437 byte of the
//   same glyph; a character without one is dropped.
#pragma once

#include <cstdint>

constexpr std::uint64_t kEscapeTimeoutMs = 50;

enum class KeyDecoderState : std::uint8_t { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8 };

struct KeyDecoder {
  KeyDecoderState state = KeyDecoderState::Ground;
  std::uint8_t seq[16] = {};  // the sequence after ESC [ or ESC O
  std::uint8_t seq_len = 0;
  bool seq_overflow = false;  // too long for any key: dropped at its end
  std::uint32_t code = 0;     // UTF-8 character so far
  std::uint8_t utf8_left = 0;
  std::uint64_t last_ms = 0;  // when the partial sequence last moved
};

// Keys produced by one step; an extended key is two bytes.
struct DecodedKeys {
  std::uint8_t bytes[8];
  std::uint8_t count = 0;
  void push(std::uint8_t b) {
    if (count < sizeof(bytes)) bytes[count++] = b;
  }
};

// One byte from the terminal, received at now_ms. A partial sequence whose
// time ran out before it is finished first.
void decode_key_byte(KeyDecoder& d, std::uint8_t byte, std::uint64_t now_ms, DecodedKeys& out);
// Finishes a partial sequence whose time is up at now_ms: a lone ESC becomes
// the Esc key, ESC O the Alt-O key; anything else partial is dropped.
void decode_key_timeout(KeyDecoder& d, std::uint64_t now_ms, DecodedKeys& out);
// True while a sequence is partial; it then times out at the deadline.
bool key_decoder_partial(const KeyDecoder& d);
std::uint64_t key_decoder_deadline(const KeyDecoder& d);
