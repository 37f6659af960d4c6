// Telnet input of any content, cut into reads of any sizes, through the
// caller line's filter; and any data sent through it and back.
//
// A finding is a crash, or one of these broken: the data does not depend on
// where the reads were cut; every answer is one 3-byte WILL/WONT/DO/DONT and
// no option's request is answered twice; the buffers' bounds hold; what the
// door sends comes back as it was, a CR LF as the one CR.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/host/telnet.h"

namespace {

struct Outcome {
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> answers;
};

// Reads of the sizes that cuts gives in turn (1 to 256 bytes).
Outcome run(const std::uint8_t* in, std::size_t n, const std::uint8_t* cuts,
            std::size_t cut_count) {
  TelnetFilter f;
  Outcome o;
  std::size_t at = 0, cut = 0;
  while (at < n) {
    std::size_t len =
        cut_count == 0 ? n - at : static_cast<std::size_t>(cuts[cut++ % cut_count]) + 1;
    if (len > n - at) len = n - at;
    std::vector<std::uint8_t> data(len), answers(len + 2);
    std::size_t got = f.receive(in + at, len, data.data(), answers.data());
    if (got > len || f.answer_size() > len + 2) std::abort();
    o.data.insert(o.data.end(), data.begin(), data.begin() + static_cast<long>(got));
    o.answers.insert(o.answers.end(), answers.begin(),
                     answers.begin() + static_cast<long>(f.answer_size()));
    at += len;
  }
  return o;
}

void check_answers(const std::vector<std::uint8_t>& a) {
  if (a.size() % 3 != 0) std::abort();
  bool seen[4][256] = {};
  for (std::size_t i = 0; i < a.size(); i += 3) {
    if (a[i] != 255 || a[i + 1] < 251) std::abort();
    // WILL and WONT answer a DO; DO and DONT answer a WILL.
    int request = a[i + 1] <= 252 ? 0 : 1;
    if (seen[request][a[i + 2]]) std::abort();
    seen[request][a[i + 2]] = true;
  }
}

void check_round_trip(const std::uint8_t* in, std::size_t n) {
  TelnetFilter sender, receiver;
  std::vector<std::uint8_t> wire;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t out[3];
    std::size_t k = sender.send(in[i], out);
    wire.insert(wire.end(), out, out + k);
  }
  std::uint8_t nul;
  if (sender.complete_cr(nul)) wire.push_back(nul);
  std::vector<std::uint8_t> data(wire.size()), answers(wire.size() + 2);
  std::size_t got = receiver.receive(wire.data(), wire.size(), data.data(), answers.data());
  if (receiver.answer_size() != 0) std::abort();
  std::vector<std::uint8_t> expected;
  for (std::size_t i = 0; i < n; ++i)
    if (!(in[i] == '\n' && i > 0 && in[i - 1] == '\r')) expected.push_back(in[i]);
  if (std::vector<std::uint8_t>(data.begin(), data.begin() + static_cast<long>(got)) != expected)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte says how many of the next bytes are read sizes.
  if (size == 0) return 0;
  std::size_t cut_count = data[0] % 8;
  if (cut_count > size - 1) cut_count = size - 1;
  const std::uint8_t* cuts = data + 1;
  const std::uint8_t* in = data + 1 + cut_count;
  std::size_t n = size - 1 - cut_count;

  Outcome whole = run(in, n, nullptr, 0);
  Outcome cut = run(in, n, cuts, cut_count);
  if (whole.data != cut.data || whole.answers != cut.answers) std::abort();
  check_answers(whole.answers);
  check_round_trip(in, n);
  return 0;
}
