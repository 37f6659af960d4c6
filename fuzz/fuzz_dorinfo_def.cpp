// DORINFO1.DEF of any content through read_dorinfo_def.
#include "dropfiles/drop_readers.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run_reader(data, size, "DORINFO1.DEF", read_dorinfo_def, DropKind::Text);
  return 0;
}
