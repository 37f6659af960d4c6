/*
 * Makes decimal texts by filling a buffer from its end, lowest digit first.
 */
#include "platform/pc/text.h"

CountedText<20> int_text(unsigned long n) {
  char buf[20];
  int i = 20;
  do {
    buf[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  return std::string_view(buf + i, 20 - i);
}

CountedText<20> number_text(long n) {
  if (n >= 0) return int_text(static_cast<unsigned long>(n));
  CountedText<20> t = "-";
  // Negating as unsigned also covers the smallest long, whose positive value does not fit a long.
  t += int_text(0UL - static_cast<unsigned long>(n));
  return t;
}
