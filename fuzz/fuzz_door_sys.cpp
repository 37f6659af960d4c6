// DOOR.SYS of any content through read_door_sys.
#include "dropfiles/drop_readers.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run_reader(data, size, "DOOR.SYS", read_door_sys, DropKind::Text);
  return 0;
}
