// SFDOORS.DAT of any content through read_sfdoors_dat.
#include "dropfiles/drop_readers.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run_reader(data, size, "SFDOORS.DAT", read_sfdoors_dat, DropKind::Text);
  return 0;
}
