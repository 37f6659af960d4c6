// Counted texts: the door's only string type.
//
// A CountedText<N> is a length byte followed by at most N characters of code
// page 437, stored inline: no heap, fixed size, copyable with plain memcpy.
// Assigning a longer text keeps only the first N characters, as the door's
// records and files (counter.dat slots) expect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

template <std::size_t N>
struct CountedText {
  static_assert(N >= 1 && N <= 255, "a counted text holds 1 to 255 characters");
  static constexpr std::size_t capacity = N;

  std::uint8_t len = 0;
  char chars[N] = {};

  constexpr CountedText() = default;
  // clang-format off
  CountedText(std::string_view s) { assign(s); }  // NOLINT: texts convert freely, as the door's strings always have
  CountedText(const char* s) { assign(std::string_view(s)); }  // NOLINT
  template <std::size_t M>
  CountedText(const CountedText<M>& other) { assign(other.view()); }  // NOLINT

  CountedText& operator=(std::string_view s) { assign(s); return *this; }
  CountedText& operator=(const char* s) { assign(std::string_view(s)); return *this; }
  template <std::size_t M>
  CountedText& operator=(const CountedText<M>& other) { assign(other.view()); return *this; }
  // clang-format on

  void assign(std::string_view s) {
    std::size_t n = s.size() < N ? s.size() : N;
    std::memmove(chars, s.data(), n);
    len = static_cast<std::uint8_t>(n);
  }

  std::string_view view() const { return std::string_view(chars, len); }
  operator std::string_view() const { return view(); }  // NOLINT

  std::size_t size() const { return len; }
  bool empty() const { return len == 0; }
  bool full() const { return len == N; }
  void clear() { len = 0; }

  // 0-based access; the last character is back().
  char operator[](std::size_t i) const { return chars[i]; }
  char& operator[](std::size_t i) { return chars[i]; }
  char back() const { return chars[len - 1]; }

  // Appending to a full text drops what does not fit.
  void push_back(char c) {
    if (len < N) chars[len++] = c;
  }
  void append(std::string_view s) {
    for (char c : s) push_back(c);
  }
  // clang-format off
  CountedText& operator+=(std::string_view s) { append(s); return *this; }
  CountedText& operator+=(char c) { push_back(c); return *this; }
  // clang-format on

  void pop_back() {
    if (len > 0) --len;
  }
  // Delete count characters from 0-based position pos.
  void erase(std::size_t pos, std::size_t count = 1) {
    if (pos >= len) return;
    if (count > len - pos) count = len - pos;
    std::memmove(chars + pos, chars + pos + count, len - pos - count);
    len = static_cast<std::uint8_t>(len - count);
  }

  friend bool operator==(const CountedText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const CountedText& a, const char* b) {
    return a.view() == std::string_view(b);
  }
  template <std::size_t M>
  friend bool operator==(const CountedText& a, const CountedText<M>& b) {
    return a.view() == b.view();
  }
};

// The general text: what a Pascal-style string of 255 characters holds.
using Text = CountedText<255>;

// Decimal texts of numbers, without leading zeros or blanks: unsigned, and
// signed with a leading minus.
CountedText<20> int_text(unsigned long n);
CountedText<20> number_text(long n);
