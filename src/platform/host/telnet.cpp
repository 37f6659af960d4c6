#include "platform/host/telnet.h"

namespace {

constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                       kSe = 240;
constexpr std::uint8_t kBinary = 0, kEcho = 1, kSga = 3, kNaws = 31;
constexpr std::uint8_t kCr = 13, kLf = 10, kNul = 0;

bool bit(const std::uint8_t* set, std::uint8_t option) {
  return (set[option >> 3] >> (option & 7)) & 1;
}
void set_bit(std::uint8_t* set, std::uint8_t option, bool on) {
  std::uint8_t mask = static_cast<std::uint8_t>(1u << (option & 7));
  if (on)
    set[option >> 3] |= mask;
  else
    set[option >> 3] &= static_cast<std::uint8_t>(~mask);
}

// Ours: binary, and the door's own echo and no go-aheads. The caller's:
// binary, no go-aheads and its window size.
bool we_support(std::uint8_t option) {
  return option == kBinary || option == kEcho || option == kSga;
}
bool they_may(std::uint8_t option) {
  return option == kBinary || option == kSga || option == kNaws;
}

}  // namespace

void TelnetFilter::answer(std::uint8_t command, std::uint8_t option) {
  answers_[answer_size_++] = kIac;
  answers_[answer_size_++] = command;
  answers_[answer_size_++] = option;
}

// A DO asks us to enable an option, a WILL offers the peer's: either is
// agreed to or refused, and answered only when that changes something and
// only the first time. One that answers our own offer is that answer: the
// option is on, and nothing goes back.
void TelnetFilter::request(std::uint8_t* enabled, std::uint8_t* offered, std::uint8_t* answered,
                           bool agree, std::uint8_t yes, std::uint8_t no, std::uint8_t option) {
  if (bit(offered, option)) {
    set_bit(offered, option, false);
    set_bit(enabled, option, true);
    set_bit(answered, option, true);
    return;
  }
  bool changes = agree && !bit(enabled, option);
  if (agree) set_bit(enabled, option, true);
  if ((changes || !agree) && !bit(answered, option)) {
    set_bit(answered, option, true);
    answer(agree ? yes : no, option);
  }
}

void TelnetFilter::on_option(std::uint8_t command, std::uint8_t option) {
  switch (command) {
    case kDo:
      request(ours_, offered_ours_, answered_do_, we_support(option), kWill, kWont, option);
      break;
    case kWill:
      request(theirs_, offered_theirs_, answered_will_, they_may(option), kDo, kDont, option);
      break;
    case kDont:  // also the refusal of an offer
      set_bit(ours_, option, false);
      set_bit(offered_ours_, option, false);
      break;
    default:  // WONT
      set_bit(theirs_, option, false);
      set_bit(offered_theirs_, option, false);
      break;
  }
}

std::size_t TelnetFilter::receive(const std::uint8_t* in, std::size_t n, std::uint8_t* data,
                                  std::uint8_t* answers) {
  answers_ = answers;
  answer_size_ = 0;
  std::size_t out = 0;
  auto deliver = [&](std::uint8_t b) {
    // The LF or NUL that completes a CR is part of that one Enter.
    if (cr_seen_ && (b == kLf || b == kNul)) {
      cr_seen_ = false;
      return;
    }
    cr_seen_ = b == kCr;
    data[out++] = b;
  };
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t b = in[i];
    switch (state_) {
      case State::Data:
        if (b == kIac)
          state_ = State::Iac;
        else
          deliver(b);
        break;
      case State::Iac:
        if (b == kIac) {
          deliver(kIac);
          state_ = State::Data;
        } else if (b >= kWill && b <= kDont) {
          command_ = b;
          state_ = State::Option;
        } else if (b == kSb) {
          state_ = State::Sb;
        } else {
          state_ = State::Data;  // a two-byte command: NOP, GA, AYT, a stray SE ...
        }
        break;
      case State::Option:
        on_option(command_, b);
        state_ = State::Data;
        break;
      case State::Sb:  // a subnegotiation's data is read past, never stored
        if (b == kIac) state_ = State::SbIac;
        break;
      case State::SbIac:
        if (b == kIac) {  // a doubled 255 inside the data
          state_ = State::Sb;
          break;
        }
        state_ = State::Data;
        // A peer that leaves out the SE: what follows IAC is a command.
        if (b != kSe) {
          state_ = State::Iac;
          --i;
        }
        break;
    }
  }
  return out;
}

std::size_t TelnetFilter::offer(std::uint8_t out[kOfferSize]) {
  if (offered_) return 0;
  offered_ = true;
  const std::uint8_t offers[][2] = {{kWill, kEcho}, {kWill, kSga}, {kDo, kSga}};
  std::size_t n = 0;
  for (const auto& o : offers) {
    set_bit(o[0] == kWill ? offered_ours_ : offered_theirs_, o[1], true);
    out[n++] = kIac;
    out[n++] = o[0];
    out[n++] = o[1];
  }
  return n;
}

std::size_t TelnetFilter::send(std::uint8_t ch, std::uint8_t out[3]) {
  std::size_t n = 0;
  if (cr_sent_ && ch != kLf) out[n++] = kNul;
  out[n++] = ch;
  if (ch == kIac) out[n++] = kIac;
  cr_sent_ = ch == kCr;
  return n;
}

bool TelnetFilter::complete_cr(std::uint8_t& out) {
  if (!cr_sent_) return false;
  cr_sent_ = false;
  out = kNul;
  return true;
}
