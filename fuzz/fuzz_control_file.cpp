// tindrel.ctl of any content through read_control_file: it ends with the
// settings read or with its own "Invalid parameter" stop (exit status 78).
#include "config/control_file.h"
#include "door/exit_status.h"
#include "fuzz_machine.h"
#include "platform/pc/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_fuzz_file("tindrel.ctl", data, size);
  run_parser([] { read_control_file("tindrel.ctl"); },
             [](const Halt& h) { return h.code == kExitBadConfiguration && !h.runtime_error; });
  return 0;
}
