// A caller's keys of any content through door_read_key, which turns the ANSI
// cursor keys into the editing keys and drops an unknown sequence whole. It
// never gives 0 or 1, and reads until the keys are used up.
#include <cstdlib>

#include "door/door_input.h"
#include "fuzz_machine.h"
#include "platform/pc/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  load_keys(data, size);
  run_parser(
      [] {
        for (;;) {
          std::uint8_t key = door_read_key();
          if (key == 0 || key == 1) std::abort();
        }
      },
      [](const Halt&) { return false; });
  return 0;
}
