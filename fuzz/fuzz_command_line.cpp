// A command line of any arguments (the input split at NUL bytes) through
// read_command_line, which never stops the door.
#include "config/command_line.h"
#include "fuzz_machine.h"
#include "platform/pc/runtime.h"

#include <cstdlib>

namespace {

CommandLine options;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  load_arguments(data, size);
  run_parser([] { options = read_command_line(); }, [](const Halt&) { return false; });
  // A drop path always ends in a separator, however long the option was.
  const Text& path = options.drop_path;
  if (!path.empty() && path.back() != '\\' && !path.full()) std::abort();
  return 0;
}
