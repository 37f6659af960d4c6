// chain.txt of any content through read_chain_txt.
#include "dropfiles/drop_readers.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run_reader(data, size, "chain.txt", read_chain_txt, DropKind::Text);
  return 0;
}
