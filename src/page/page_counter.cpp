#include "page/page_counter.h"

#include <cstring>

#include "door/door_context.h"
#include "door/door_input.h"
#include "door/door_output.h"
#include "door/door_text.h"
#include "page/colour_coded.h"
#include "page/page_settings.h"
#include "platform/pc/dos_file.h"
#include "platform/pc/runtime.h"

PageCounterRecord page_counter;

namespace {

constexpr std::string_view kCounterFile = "counter.dat";
constexpr std::size_t kFirstNameSlot = 2;
constexpr std::size_t kLastNameSlot = 258;
constexpr std::size_t kSlotSize = 256;

using RecordBytes = std::uint8_t[kCounterRecordSize];

// A name slot is a length byte and the characters; the rest of the slot is
// zeros, though no reader looks at it.
void encode_name(const Text& name, std::uint8_t* slot) {
  std::memset(slot, 0, kSlotSize);
  slot[0] = name.len;
  std::memcpy(slot + 1, name.chars, name.len);
}

// A record written before the caller's names were made printable is read
// by the same rule, so that it still names the caller it named.
Text decode_name(const std::uint8_t* slot) {
  return printable_copy(std::string_view(reinterpret_cast<const char*>(slot + 1), slot[0]));
}

void encode(const PageCounterRecord& r, RecordBytes& bytes) {
  auto count = static_cast<std::uint16_t>(r.page_count);
  bytes[0] = static_cast<std::uint8_t>(count & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(count >> 8);
  encode_name(r.last_first_name, bytes + kFirstNameSlot);
  encode_name(r.last_last_name, bytes + kLastNameSlot);
}

PageCounterRecord decode(const RecordBytes& bytes) {
  PageCounterRecord r;
  r.page_count = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
  r.last_first_name = decode_name(bytes + kFirstNameSlot);
  r.last_last_name = decode_name(bytes + kLastNameSlot);
  return r;
}

// Callers are told apart by their names run together, as they always were:
// AB C and A BC are one caller.
Text joined_name(const Text& first, const Text& last) {
  Text joined = first;
  joined += last;
  return joined;
}

PageCounterRecord caller_once() {
  PageCounterRecord r;
  r.page_count = 1;
  r.last_first_name = door.user_first_name;
  r.last_last_name = door.user_last_name;
  return r;
}

[[noreturn]] void refuse_after_key() {
  door_read_key();
  halt(0);
}

}  // namespace

void update_page_counter() {
  RecordBytes bytes;
  // The nodes of a BBS share this file: the read, the update and the
  // replacement are one step under the file's lock.
  SharedRecordFile file;
  if (!file.open(kCounterFile)) {
    encode(caller_once(), bytes);
    create_file_once(kCounterFile, bytes, sizeof bytes);
    if (!file.open(kCounterFile)) runtime_error(kFileNotFound, "counter.dat open");
  }
  file.read_record(bytes, sizeof bytes);

  PageCounterRecord r = decode(bytes);
  // A count below 1 was never written by a page (a damaged disk, another
  // writer); counting up from it would let the caller through for tens of
  // thousands of pages, so it starts a new run like another caller's.
  if (r.page_count >= 1 && joined_name(r.last_first_name, r.last_last_name) ==
                               joined_name(door.user_first_name, door.user_last_name)) {
    // Held at the top rather than wrapping negative, which would let an
    // endless pager through again.
    if (r.page_count < INT16_MAX) ++r.page_count;
  } else {
    r = caller_once();
  }
  encode(r, bytes);
  file.replace(bytes, sizeof bytes);
  file.close();
  page_counter = r;
}

PagingRefusal paging_refusal(int hour) {
  const PageSettings& s = page_settings;
  // A window from hours_from through midnight to hours_until, both included.
  if (s.hours_switch == 'Y' && s.hours_from > hour && hour > s.hours_until)
    return PagingRefusal::Hours;
  if (page_counter.page_count > s.max_pages) return PagingRefusal::Limit;
  return PagingRefusal::None;
}

void check_paging_rules(int hour) {
  const PageSettings& s = page_settings;
  PagingRefusal refusal = paging_refusal(hour);
  if (refusal == PagingRefusal::Hours) {
    door_clear_screen();
    door_write_line("");
    write_colour_coded(s.closed_hours_message);
    refuse_after_key();
  }
  if (refusal == PagingRefusal::Limit) {
    write_colour_coded(s.too_many_message);
    door_write_line("");
    write_colour_coded(s.press_key_message);
    refuse_after_key();
  }
}
