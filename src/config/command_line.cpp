/*
 * Turns the process's slash arguments into settings. read_command_line clears the earlier logon
 * override, drop path and node mark, then passes each upper-cased word of at least two characters
 * to apply_option, so a repeated option overwrites the one before.
 */
#include "config/command_line.h"

#include "door/door_context.h"
#include "door/door_text.h"
#include "platform/pc/pc.h"

std::optional<BbsType> logon_override;

namespace {

struct LogonOption {
  char letter;
  BbsType type;
};

// /S reads DORINFOx.DEF as the QBBS type: the one way to select it.
constexpr LogonOption kLogonOptions[] = {
    {'M', BbsType::Maint},
    {'L', BbsType::Local},
    {'S', BbsType::Qbbs},
};

void apply_option(char letter, std::string_view value) {
  for (const LogonOption& o : kLogonOptions)
    if (o.letter == letter) {
      logon_override = o.type;
      return;
    }
  if (letter == 'N') {
    // The cast keeps the low 8 bits, so a value of 257 would become node 1.
    door.node_number = static_cast<std::uint8_t>(door_number(value));
    door.node_option = 1;
  } else if (letter == 'P') {
    Text path = value;
    // "/PC:\BBS" gives "C:\BBS\", while a bare "/P" gives "\".
    if (path.empty() || path.back() != '\\') path += '\\';
    door.drop_path = path;
  }
}

}  // namespace

void read_command_line() {
  logon_override.reset();
  door.drop_path.clear();
  door.node_option = 0;
  Process& process = *pc().process;
  int count = process.arg_count();
  for (int i = 1; i <= count; ++i) {
    Text word = upper_copy(process.arg(i));
    if (word.size() < 2 || word[0] != '/') continue;
    apply_option(word[1], word.view().substr(2));
  }
}
