// Decimal texts of numbers, without leading zeros or blanks.
#pragma once

#include <cstdint>

#include "platform/pc/text.h"

CountedText<20> unsigned_text(unsigned long n);
CountedText<20> signed_text(long n);
