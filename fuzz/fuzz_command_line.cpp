// A command line of any arguments (the input split at NUL bytes) through
// read_command_line, which never stops the door.
#include "config/command_line.h"
#include "door/door_context.h"
#include "fuzz_machine.h"
#include "platform/pc/runtime.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  load_arguments(data, size);
  run_parser(read_command_line, [](const Halt&) { return false; });
  // A drop path always ends in a separator, however long the option was.
  if (!door.drop_path.empty() && door.drop_path.back() != '\\' && !door.drop_path.full())
    std::abort();
  return 0;
}
