// PCBOARD.SYS of any content through read_pcboard_sys_v14.
#include "dropfiles/drop_readers.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run_reader(data, size, "PCBOARD.SYS", read_pcboard_sys_v14, DropKind::Record128);
  return 0;
}
