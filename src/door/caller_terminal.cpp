#include "door/caller_terminal.h"

#include "door/door_context.h"
#include "door/door_text.h"
#include "platform/pc/pc.h"

namespace {

// The host setting's value is compared without regard to case.
bool setting_is(std::string_view name, std::string_view upper_word) {
  Text value;
  return pc().process->get_env(name, value) && upper_copy(value) == upper_word;
}

}  // namespace

void read_caller_terminal_settings() {
  door.caller_utf8 = setting_is("TINDREL_CALLER_CHARSET", "UTF8") ? 1 : 0;
  door.caller_ansi_clear = setting_is("TINDREL_CALLER_CLEAR", "ANSI") ? 1 : 0;
}
