// counter.dat and the two rules that keep callers from pestering the sysop:
// a limit on pages in a row by one caller, and a window of paging hours.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/text.h"

// The one 514-byte record of counter.dat: the count, little-endian, then the
// last caller's first and last name, each a counted text in a 256-byte slot.
struct PageCounterRecord {
  std::int16_t page_count = 0;
  Text last_first_name;
  Text last_last_name;
};

constexpr std::size_t kCounterRecordSize = 514;

extern PageCounterRecord page_counter;

// Counts this page in counter.dat (before the rules, so a refused page still
// counts). A missing file is created holding this caller once.
void update_page_counter();

enum class PagingRefusal { None, Hours, Limit };
// Which rule, if any, refuses the page at this hour, the hours first.
PagingRefusal paging_refusal(int hour);

// Returns when the page may go on; otherwise shows why, waits for a key and
// halts with code 0. hour is the hour of the time taken at start-up.
void check_paging_rules(int hour);
