// info.bbs of any content through read_info_bbs.
#include "dropfiles/drop_readers.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run_reader(data, size, "info.bbs", read_info_bbs, DropKind::Text);
  return 0;
}
