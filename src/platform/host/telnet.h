// The telnet protocol on a caller's connection (RFC 854, 855, 1143), as a
// filter between the socket and the door's bytes.
//
// Principles of operation:
// - Fixed-size state and no heap: a filter is a few hundred bytes, and input
//   of any content (truncated commands, a subnegotiation that never ends, a
//   flood of IAC bytes) only moves it between its states.
// - Receiving: every command (WILL, WONT, DO, DONT with their option, SB ...
//   IAC SE of any length, the two-byte commands) is removed whole, also when
//   it is split across reads; IAC IAC is one data byte 255; CR LF and CR NUL
//   are one CR, also when the LF or NUL comes in a later read.
// - Behind a BBS, which negotiated before the door started, the door asks
//   for nothing. A door that answers the connection itself (the server
//   setting) offers once, at the start, WILL ECHO, WILL SGA and DO SGA, so
//   that the client leaves its line mode and its own echo: the caller sees
//   the door's echo alone.
// - It agrees to BINARY, ECHO (the door echoes what the caller types) and SGA
//   on its side, and to BINARY, SGA and NAWS on the caller's; any other DO
//   or WILL is refused with WONT or DONT. The window size is agreed to and
//   read past: nothing in the door draws by it.
// - A WONT or DONT is never answered, no request is answered twice, and a
//   DO or WILL that answers an offer of the door's is taken as that answer,
//   not as a request (RFC 1143's WANTYES state), so two peers can never talk
//   each other into a loop.
// - Sending: every 255 goes out doubled; a CR that is not followed by LF is
//   completed with a NUL. The CR itself leaves at once (the caller's cursor
//   must not wait for the door's next byte); the NUL goes out before the next
//   byte, or when the line is drained or closed.
#pragma once

#include <cstddef>
#include <cstdint>

class TelnetFilter {
 public:
  // Takes n received bytes; the data bytes among them go to data and the
  // answers to the peer's requests to answers. data receives at most n bytes
  // (in and data may be the same buffer), answers at most n + 2 (a command
  // split across reads is answered when its option byte comes). Returns the number of data bytes;
  // answer_size() tells how many answer bytes were written.
  std::size_t receive(const std::uint8_t* in, std::size_t n, std::uint8_t* data,
                      std::uint8_t* answers);
  std::size_t answer_size() const { return answer_size_; }

  // True while the last data byte was a CR whose LF or NUL has not come yet.
  bool awaits_cr_end() const { return cr_seen_; }

  // The bytes that carry one data byte to the peer: 1 to 3 (a NUL owed to a
  // CR before, the byte, its doubling). Returns how many were put in out.
  std::size_t send(std::uint8_t ch, std::uint8_t out[3]);
  // The NUL owed to a CR sent last, if any; true when out was set.
  bool complete_cr(std::uint8_t& out);

  // The server's offers (WILL ECHO, WILL SGA, DO SGA), made once: the bytes
  // for the peer in out, their number returned; 0 when made already.
  static constexpr std::size_t kOfferSize = 9;
  std::size_t offer(std::uint8_t out[kOfferSize]);

 private:
  enum class State : std::uint8_t { Data, Iac, Option, Sb, SbIac };
  void on_option(std::uint8_t command, std::uint8_t option);
  void request(std::uint8_t* enabled, std::uint8_t* offered, std::uint8_t* answered, bool agree,
               std::uint8_t yes, std::uint8_t no, std::uint8_t option);
  void answer(std::uint8_t command, std::uint8_t option);

  State state_ = State::Data;
  std::uint8_t command_ = 0;  // WILL/WONT/DO/DONT awaiting its option
  bool cr_seen_ = false;
  bool cr_sent_ = false;
  bool offered_ = false;
  // One bit per option: enabled on our side, on the peer's; offered by us
  // and not answered yet, on either side; the DO and WILL requests already
  // answered.
  std::uint8_t ours_[32] = {};
  std::uint8_t theirs_[32] = {};
  std::uint8_t offered_ours_[32] = {};
  std::uint8_t offered_theirs_[32] = {};
  std::uint8_t answered_do_[32] = {};
  std::uint8_t answered_will_[32] = {};
  std::uint8_t* answers_ = nullptr;
  std::size_t answer_size_ = 0;
};
