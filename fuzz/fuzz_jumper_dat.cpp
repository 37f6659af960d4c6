// JUMPER.DAT of any content through read_jumper_dat.
#include "dropfiles/drop_readers.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run_reader(data, size, "JUMPER.DAT", read_jumper_dat, DropKind::Text);
  return 0;
}
