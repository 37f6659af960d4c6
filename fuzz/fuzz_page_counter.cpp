// counter.dat of any content through update_page_counter: a file shorter
// than a record is runtime error 100 and stays as it was; any other ends as
// one record whose count is at least 1.
#include <cstdlib>

#include "door/door_context.h"
#include "fuzz_machine.h"
#include "page/page_counter.h"
#include "platform/pc/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_fuzz_file("counter.dat", data, size);
  static bool short_file;
  short_file = size < kCounterRecordSize;
  run_parser(
      [] {
        // Stored names of ANN and LEE (or AN and NLEE) make this caller's run.
        door.user_first_name = "ANN";
        door.user_last_name = "LEE";
        update_page_counter();
        if (page_counter.page_count < 1) std::abort();
      },
      [](const Halt& h) { return short_file && h.runtime_error && h.code == kDiskReadError; });
  long after = fuzz_file_size("counter.dat");
  if (after != static_cast<long>(short_file ? size : kCounterRecordSize)) std::abort();
  return 0;
}
