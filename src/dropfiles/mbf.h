// Microsoft Binary Format single precision, the float of the old BASIC
// runtimes that PCBoard 12 stores its times in.
//
// Bytes 0 to 2 hold a 23-bit mantissa, little-endian, with the sign in the
// top bit of byte 2; byte 3 is the exponent, biased by 129, with 0 meaning
// the value 0. The leading 1 of the mantissa is implied. Every byte pattern is
// a finite number: the format has no infinities and no NaNs.
#pragma once

#include <cstdint>

double mbf_single_to_double(const std::uint8_t bytes[4]);
