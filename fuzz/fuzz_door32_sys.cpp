// DOOR32.SYS of any content through read_door32_sys.
#include "dropfiles/drop_readers.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run_reader(data, size, "DOOR32.SYS", read_door32_sys, DropKind::TextWithRefusals);
  return 0;
}
