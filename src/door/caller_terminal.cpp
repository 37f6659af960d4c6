#include "door/caller_terminal.h"

#include "door/door_context.h"
#include "platform/pc/pc.h"

namespace {

bool setting_is(std::string_view name, std::string_view word) {
  Text value;
  if (!pc().process->get_env(name, value)) return false;
  if (value.size() != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = value[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

void read_caller_terminal_settings() {
  door.caller_utf8 = setting_is("TINDREL_CALLER_CHARSET", "utf8") ? 1 : 0;
  door.caller_ansi_clear = setting_is("TINDREL_CALLER_CLEAR", "ansi") ? 1 : 0;
}
