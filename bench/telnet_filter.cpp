// The telnet filter's cost on the caller's line: received megabytes per
// second for plain typing, for text full of 255s, and for a flood of
// negotiation; and the bytes on the wire for a screen of door output.
// Prints the figures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/host/telnet.h"

namespace {

volatile std::size_t data_kept;  // so that the filtering is not optimised away

double receive_mb_per_s(const std::vector<std::uint8_t>& input) {
  TelnetFilter f;
  std::vector<std::uint8_t> data(512), answers(514);
  std::size_t total = 0, kept = 0;
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 200; ++round)
    for (std::size_t at = 0; at < input.size(); at += 512) {
      std::size_t n = input.size() - at < 512 ? input.size() - at : 512;
      kept += f.receive(input.data() + at, n, data.data(), answers.data());
      total += n;
    }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  data_kept = kept;
  return static_cast<double>(total) / s / 1e6;
}

std::vector<std::uint8_t> repeat(const char* piece, std::size_t len, std::size_t total) {
  std::vector<std::uint8_t> v;
  while (v.size() < total) v.insert(v.end(), piece, piece + len);
  return v;
}

}  // namespace

int main() {
  const std::size_t kInput = 1 << 20;
  std::printf("telnet receive, plain typing:       %8.1f MB/s\n",
              receive_mb_per_s(repeat("need a hand\r\n", 13, kInput)));
  std::printf("telnet receive, IAC IAC in 5 bytes: %8.1f MB/s\n",
              receive_mb_per_s(repeat("ab\xff\xff"
                                      "c",
                                      5, kInput)));
  std::printf("telnet receive, DO/WILL flood:      %8.1f MB/s\n",
              receive_mb_per_s(
                  repeat("\xff\xfd\x18\xff\xfb\x20\xff\xfa\x1f\0\x50\0\x18\xff\xf0", 15, kInput)));

  // A screen of door output: 24 lines of 79 characters, each ending CR LF,
  // with a 255 and a lone CR in each.
  TelnetFilter f;
  std::size_t in = 0, out = 0;
  std::uint8_t wire[3];
  for (int line = 0; line < 24; ++line) {
    for (int c = 0; c < 77; ++c, ++in) out += f.send('a', wire);
    out += f.send('\xff', wire), ++in;
    out += f.send('\r', wire), ++in;
    out += f.send('x', wire), ++in;
    out += f.send('\r', wire), ++in;
    out += f.send('\n', wire), ++in;
  }
  std::printf("telnet send, one screen:            %zu bytes become %zu on the wire\n", in, out);
  return 0;
}
