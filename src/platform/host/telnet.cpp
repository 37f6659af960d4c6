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
// only the first time.
void TelnetFilter::request(std::uint8_t* enabled, std::uint8_t* answered, bool agree,
                           std::uint8_t yes, std::uint8_t no, std::uint8_t option) {
  bool changes = agree && !bit(enabled, option);
  if (agree) set_bit(enabled, option, true);
  if ((changes || !agree) && !bit(answered, option)) {
    set_bit(answered, option, true);
    answer(agree ? yes : no, option);
  }
}

void TelnetFilter::on_option(std::uint8_t command, std::uint8_t option) {
  switch (command) {
    case kDo: request(ours_, answered_do_, we_support(option), kWill, kWont, option); break;
    case kWill: request(theirs_, answered_will_, they_may(option), kDo, kDont, option); break;
    case kDont: set_bit(ours_, option, false); break;
    default:  // WONT
      set_bit(theirs_, option, false);
      break;
  }
}

void TelnetFilter::sb_byte(std::uint8_t b) {
  if (sb_length_ == 0) {
    sb_option_ = b;
  } else if (sb_length_ <= sizeof sb_data_) {
    sb_data_[sb_length_ - 1] = b;
  }
  if (sb_length_ <= sizeof sb_data_) ++sb_length_;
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
          sb_length_ = 0;
          state_ = State::Sb;
        } else {
          state_ = State::Data;  // a two-byte command: NOP, GA, AYT, a stray SE ...
        }
        break;
      case State::Option:
        on_option(command_, b);
        state_ = State::Data;
        break;
      case State::Sb:
        if (b == kIac)
          state_ = State::SbIac;
        else
          sb_byte(b);
        break;
      case State::SbIac:
        if (b == kIac) {
          sb_byte(b);
          state_ = State::Sb;
          break;
        }
        if (sb_option_ == kNaws && sb_length_ == 5 && bit(theirs_, kNaws)) {
          naws_columns_ = static_cast<std::uint16_t>(sb_data_[0] << 8 | sb_data_[1]);
          naws_rows_ = static_cast<std::uint16_t>(sb_data_[2] << 8 | sb_data_[3]);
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
