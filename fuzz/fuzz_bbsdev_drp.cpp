// BBSDEV.DRP of any content through read_bbsdev_drp.
#include "dropfiles/drop_readers.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run_reader(data, size, "BBSDEV.DRP", read_bbsdev_drp, DropKind::Text);
  return 0;
}
