/*
 * Drives a TelnetFilter byte by byte and checks both directions of a line. Input goes through
 * receive, which gives back the door's data and leaves the answers owed to the client in a second
 * buffer; output goes through send, with complete_cr closing a CR left at the end. The filter
 * carries state from one call to the next: half-read commands, a CR whose partner may still come,
 * and the options already settled. Tables therefore start each case on a fresh filter, while the
 * tests about waiting keep one filter through several reads.
 */
#include "platform/host/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The cases below are tables laid out by hand, one case a row.
// clang-format off

namespace {

// What a filter makes of reads arriving one after another: the data the
// door gets and the answers that go back, each all reads joined.
struct Received {
  std::string data;
  std::string answers;
};

// The filter belongs to the test and keeps its state when this returns, so a second call carries
// on where the last read stopped.
Received receive_all(TelnetFilter& f, const std::vector<std::string>& reads) {
  Received r;
  for (const std::string& read : reads) {
    // Data needs no more room than the read, but answers need two bytes more. An answer is three
    // bytes, and the lone last byte of a request begun in an earlier read can complete it: a
    // 1-byte read, 3 bytes out.
    std::vector<std::uint8_t> in(read.begin(), read.end()), data(read.size()),
        answers(read.size() + 2);
    std::size_t n = f.receive(in.data(), in.size(), data.data(), answers.data());
    r.data.append(data.begin(), data.begin() + static_cast<long>(n));
    // answer_size speaks of the latest receive alone, so it has to be read before the next one.
    r.answers.append(answers.begin(), answers.begin() + static_cast<long>(f.answer_size()));
  }
  return r;
}

// Every way of cutting the input into two reads gives the same result as one
// read: nothing depends on where a read ends.
std::vector<std::vector<std::string>> every_split(const std::string& all) {
  // For "abc" this gives {abc}, {a, bc}, {ab, c} and {a, b, c}. No read is empty as long as the
  // input is not.
  std::vector<std::vector<std::string>> splits = {{all}};
  for (std::size_t i = 1; i < all.size(); ++i) splits.push_back({all.substr(0, i), all.substr(i)});
  // One byte a read stops the filter inside a command more than once, which a single cut cannot
  // do.
  std::vector<std::string> bytes;
  for (char c : all) bytes.push_back(std::string(1, c));
  splits.push_back(bytes);
  return splits;
}

// NUL is built by count because a string made from a plain literal ends at its first zero byte.
// Being std::string, these names also let the tables join literals with +.
const std::string IAC = "\xff", DO = "\xfd", DONT = "\xfe", WILL = "\xfb", WONT = "\xfc",
                  SB = "\xfa", SE = "\xf0",
                  NUL(1, '\0');

// A CR is passed on at once and the LF or NUL behind it dropped, even with a command in between.
// In CR CR LF the second CR is no such partner, so it is data and starts a wait of its own.
TEST(TelnetFilter, ReceivedDataWithCommandsRemovedWhole) {
  struct Case {
    const char* what;
    std::string in;
    std::string data;
    std::string answers;
  } cases[] = {
      {.what = "plain text", .in = "abc\r\n", .data = "abc\r", .answers = ""},
      {.what = "line-mode client at the start",
       .in = IAC + DO + "\x03" + IAC + DO + "\x01" + "abc",
       .data = "abc",
       .answers = IAC + WILL + "\x03" + IAC + WILL + "\x01"},
      {.what = "negotiation in the middle of a line",
       .in = "ab" + IAC + WILL + "\x1f" + "cd",
       .data = "abcd",
       .answers = IAC + DO + "\x1f"},
      {.what = "SB with IAC IAC inside",
       .in = "x" + IAC + SB + "\x18" + NUL + IAC + IAC + "VT" + IAC + SE + "y",
       .data = "xy",
       .answers = ""},
      {.what = "IAC IAC is one 255",
       .in = "a" + IAC + IAC + "b",
       .data = "a\xff"
               "b",
       .answers = ""},
      {.what = "CR NUL is one CR", .in = std::string("a\r\0b", 4), .data = "a\rb", .answers = ""},
      {.what = "CR LF is one CR", .in = "a\r\nb", .data = "a\rb", .answers = ""},
      {.what = "CR CR LF", .in = "\r\r\n", .data = "\r\r", .answers = ""},
      {.what = "LF alone stays", .in = "\n\n", .data = "\n\n", .answers = ""},
      {.what = "CR, command, LF", .in = "\r" + IAC + "\xf1" + "\n", .data = "\r", .answers = ""},
      {.what = "two-byte commands",
       .in = IAC + "\xf1" + IAC + "\xf9" + IAC + "\xf6" + "k",
       .data = "k",
       .answers = ""},
      {.what = "stray SE", .in = IAC + SE + "k", .data = "k", .answers = ""},
      {.what = "SB without SE ends at the next command",
       .in = IAC + SB + "\x1f" + NUL + IAC + DO + "\x03" + "k",
       .data = "k",
       .answers = IAC + WILL + "\x03"},
      {.what = "unknown options refused",
       .in = IAC + DO + "\x18" + IAC + WILL + "\x20",
       .data = "",
       .answers = IAC + WONT + "\x18" + IAC + DONT + "\x20"},
      {.what = "WONT and DONT never answered",
       .in = IAC + WONT + "\x01" + IAC + DONT + "\x03" + IAC + DONT + "\x18",
       .data = "",
       .answers = ""},
      {.what = "same request twice answered once",
       .in = IAC + DO + "\x03" + IAC + DO + "\x03" + IAC + DO + "\x18" + IAC + DO + "\x18",
       .data = "",
       .answers = IAC + WILL + "\x03" + IAC + WONT + "\x18"},
      {.what = "binary both ways",
       .in = IAC + WILL + NUL + IAC + DO + NUL,
       .data = "",
       .answers = IAC + DO + NUL + IAC + WILL + NUL},
      {.what = "echo is ours, not the caller's",
       .in = IAC + WILL + "\x01",
       .data = "",
       .answers = IAC + DONT + "\x01"},
      {.what = "NAWS is the caller's, not ours",
       .in = IAC + DO + "\x1f",
       .data = "",
       .answers = IAC + WONT + "\x1f"},
      {.what = "window size agreed to and read past",
       .in = IAC + WILL + "\x1f" + IAC + SB + "\x1f" + std::string("\x00\x84\x00\x2b", 4) + IAC +
             SE + "k",
       .data = "k",
       .answers = IAC + DO + "\x1f"},
  };
  for (const Case& c : cases) {
    for (const auto& reads : every_split(c.in)) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(reads.size()) + " reads, first " +
                   std::to_string(reads[0].size()));
      // A filter kept from the last split would remember its options and leave the same requests
      // unanswered.
      TelnetFilter f;
      Received r = receive_all(f, reads);
      EXPECT_EQ(r.data, c.data);
      EXPECT_EQ(r.answers, c.answers);
    }
  }
}

// The command in the second read does not end the wait. The first NUL does and is swallowed; the
// second has no CR before it and is data.
TEST(TelnetFilter, CrEndAwaitedAcrossReads) {
  TelnetFilter f;
  EXPECT_EQ(receive_all(f, {"ok\r"}).data, "ok\r");
  EXPECT_TRUE(f.awaits_cr_end());
  EXPECT_EQ(receive_all(f, {IAC + "\xf1"}).data, "");
  EXPECT_TRUE(f.awaits_cr_end());
  EXPECT_EQ(receive_all(f, {std::string("\0", 1)}).data, "");
  EXPECT_FALSE(f.awaits_cr_end());
  EXPECT_EQ(receive_all(f, {std::string("\0", 1)}).data, std::string("\0", 1));
}

// The held IAC pairs with whatever opens the next read: another IAC makes one 255, while DO and
// its option make a request that is answered.
TEST(TelnetFilter, LoneIacAtTheEndOfAReadWaitsForItsCommand) {
  TelnetFilter f;
  EXPECT_EQ(receive_all(f, {"a" + IAC}).data, "a");
  EXPECT_EQ(receive_all(f, {IAC}).data, "\xff");
  EXPECT_EQ(receive_all(f, {"b" + IAC}).data, "b");
  Received r = receive_all(f, {DO + "\x01" + "c"});
  EXPECT_EQ(r.data, "c");
  EXPECT_EQ(r.answers, IAC + WILL + "\x01");
}

TEST(TelnetFilter, HostileInputNeverBecomesData) {
  struct Case {
    const char* what;
    std::string in;
    std::string data;
  } cases[] = {
      {"SB that never ends", IAC + SB + "\x18" + std::string(100000, 'x'), ""},
      {"long SB then data", IAC + SB + "\x1f" + std::string(5000, 'x') + IAC + SE + "ok", "ok"},
      {"10000 IAC bytes", std::string(10000, '\xff'), std::string(5000, '\xff')},
      {"10001 IAC bytes", std::string(10001, '\xff'), std::string(5000, '\xff')},
      {"truncated option", IAC + DO, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelnetFilter f;
    std::vector<std::string> reads;
    // The subnegotiations run over many reads, 196 for the endless one. Since 512 is even, no IAC
    // pair is cut here; of 10001 bytes, 5000 pairs become data and the odd one stays pending.
    for (std::size_t i = 0; i < c.in.size(); i += 512) reads.push_back(c.in.substr(i, 512));
    EXPECT_EQ(receive_all(f, reads).data, c.data);
  }
}

TEST(TelnetFilter, AnswersEveryOptionOnceAtMost) {
  // Every DO and WILL of every option, twice over: one answer each, the
  // first time.
  TelnetFilter f;
  std::string all;
  for (int round = 0; round < 2; ++round)
    for (int opt = 0; opt < 256; ++opt) all += IAC + DO + char(opt) + IAC + WILL + char(opt);
  Received r = receive_all(f, {all});
  EXPECT_EQ(r.data, "");
  // DO and WILL settle separate directions, so each of the 256 options gets two answers of three
  // bytes, 1536 in all.
  EXPECT_EQ(r.answers.size(), 2u * 256 * 3);
}

// The server's offers, then what the client sends back: an answer to an
// offer is taken as that answer, never answered; a refusal is never
// answered; a later request for an option already on is not answered again.
TEST(TelnetFilter, ServerOffersOnceAndTakesTheAnswers) {
  const std::string kOffers = IAC + WILL + "\x01" + IAC + WILL + "\x03" + IAC + DO + "\x03";
  // In the refused row DONT settles the offer silently, the first DO is then a new request and
  // gets WILL, and the second finds the option on. In the last row WILL 0x01 concerns the client's
  // side, which was not offered, so it is refused.
  struct Case {
    const char* what;
    std::string in;
    std::string answers;
  } cases[] = {
      {"character mode agreed", IAC + DO + "\x01" + IAC + DO + "\x03" + IAC + WILL + "\x03", ""},
      {"agreed, then asked again", IAC + DO + "\x01" + IAC + WILL + "\x03" + IAC + DO + "\x01" +
       IAC + WILL + "\x03" + IAC + DO + "\x03" + IAC + DO + "\x03", ""},
      {"offers refused", IAC + DONT + "\x01" + IAC + WONT + "\x03" + IAC + DONT + "\x03", ""},
      {"refused, then asked for after all", IAC + DONT + "\x01" + IAC + DO + "\x01" + IAC + DO +
       "\x01", IAC + WILL + "\x01"},
      {"the client's own requests", IAC + DO + "\x01" + IAC + WILL + "\x18" + IAC + WILL + "\x1f" +
       IAC + DO + NUL, IAC + DONT + "\x18" + IAC + DO + "\x1f" + IAC + WILL + NUL},
      {"the client asks first, echo and all", IAC + DO + "\x03" + IAC + WILL + "\x01", IAC + DONT + "\x01"},
  };
  for (const Case& c : cases) {
    for (const auto& reads : every_split(c.in)) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(reads.size()) + " reads");
      TelnetFilter f;
      std::uint8_t out[TelnetFilter::kOfferSize];
      // The offers must come before the reads, or DO 0x01 would count as a request and draw a
      // WILL. The assertion stops the test before the next line could read bytes that were not
      // written.
      ASSERT_EQ(f.offer(out), kOffers.size());
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), kOffers.size()), kOffers);
      EXPECT_EQ(f.offer(out), 0u);  // once
      Received r = receive_all(f, reads);
      EXPECT_EQ(r.data, "");
      EXPECT_EQ(r.answers, c.answers);
    }
  }
}

std::string send_all(TelnetFilter& f, const std::string& text, bool flush) {
  std::string out;
  for (char c : text) {
    // Three bytes is the longest case: 255 after a bare CR sends the NUL that completes the CR,
    // then 255 doubled.
    std::uint8_t b[3];
    std::size_t n = f.send(static_cast<std::uint8_t>(c), b);
    out.append(reinterpret_cast<char*>(b), n);
  }
  std::uint8_t nul;
  // A CR goes out without waiting for its partner, so "end\r" lacks its NUL until the flush. After
  // "line\r\n" the CR is already complete and nothing is added.
  if (flush && f.complete_cr(nul)) out += static_cast<char>(nul);
  return out;
}

TEST(TelnetFilter, Sending) {
  struct Case {
    std::string in;
    bool flush;
    std::string out;
  } cases[] = {
      {"why would you like\xff" "to chat", false, "why would you like\xff\xff" "to chat"},
      {"\xff\xff", false, "\xff\xff\xff\xff"},
      {"line\r\n", true, "line\r\n"},
      {"\rover", false, std::string("\r\0over", 6)},
      {"end\r", false, "end\r"},
      {"end\r", true, std::string("end\r\0", 5)},
      {"\r\r\n", true, std::string("\r\0\r\n", 4)},
      {"\r\xff", false, std::string("\r\0\xff\xff", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    TelnetFilter f;
    EXPECT_EQ(send_all(f, c.in, c.flush), c.out);
  }
}

}  // namespace
