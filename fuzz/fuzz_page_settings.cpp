// tindrel.cfg of any content through read_page_settings, then every message
// it holds through the colour-coded writer, as a page shows them. A file cut
// short or with a number line that is not a number ends with the report of a
// damaged file (status 78, after a key); nothing else stops it.
#include "door/exit_status.h"
#include "fuzz_machine.h"
#include "page/colour_coded.h"
#include "page/page_settings.h"
#include "platform/pc/runtime.h"

namespace {

void read_and_show() {
  read_page_settings();
  const PageSettings& s = page_settings;
  for (const Text* message :
       {&s.too_many_message, &s.heading_message, &s.paging_message, &s.not_available_message,
        &s.press_key_message, &s.closed_hours_message, &s.chat_command})
    write_colour_coded(*message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_fuzz_file("tindrel.cfg", data, size);
  page_settings = PageSettings{};
  static const std::uint8_t kKey[] = {'x'};
  load_keys(kKey, sizeof kKey);
  run_parser(read_and_show,
             [](const Halt& h) { return !h.runtime_error && h.code == kExitBadConfiguration; });
  return 0;
}
