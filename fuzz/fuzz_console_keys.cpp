// The sysop terminal's bytes of any content through the key decoder. The
// input is pairs of a time step (milliseconds since the byte before) and a
// byte, so that escape time-outs fall anywhere in a sequence. An extended
// key is always 0 and a scan code, never a bare 0; a partial sequence always
// has a deadline, and its time-out leaves the decoder ready for the next.
#include <cstdlib>

#include "fuzz_machine.h"
#include "platform/terminal/key_decoder.h"

namespace {

void check_keys(const DecodedKeys& out) {
  if (out.count > sizeof(out.bytes)) std::abort();
  for (int i = 0; i < out.count; ++i)
    if (out.bytes[i] == 0 && (++i >= out.count || out.bytes[i] == 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder d;
  std::uint64_t now = 1000;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    now += data[i];
    DecodedKeys out;
    if (key_decoder_partial(d) && key_decoder_deadline(d) <= now) decode_key_timeout(d, now, out);
    decode_key_byte(d, data[i + 1], now, out);
    check_keys(out);
  }
  if (key_decoder_partial(d)) {
    DecodedKeys out;
    decode_key_timeout(d, key_decoder_deadline(d), out);
    check_keys(out);
    if (key_decoder_partial(d)) std::abort();
  }
  return 0;
}
