#include "config/command_line.h"

#include "door/door_text.h"
#include "platform/pc/pc.h"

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

constexpr std::string_view kLongOptions[] = {"--help", "--version", "--init", "--nodes", "--check"};

bool is_known_long_option(std::string_view arg) {
  for (std::string_view known : kLongOptions)
    if (arg == known) return true;
  return false;
}

void apply_option(CommandLine& options, char letter, std::string_view value) {
  for (const LogonOption& o : kLogonOptions)
    if (o.letter == letter) {
      options.logon_override = o.type;
      return;
    }
  if (letter == 'N') {
    options.node_number = static_cast<std::uint8_t>(door_number(value));
  } else if (letter == 'P') {
    Text path = value;
    if (path.empty() || path.back() != '\\') path += '\\';
    options.drop_path = path;
  }
}

}  // namespace

CommandLine read_command_line() {
  CommandLine options;
  Process& process = *pc().process;
  int count = process.arg_count();
  for (int i = 1; i <= count; ++i) {
    Text word = upper_copy(process.arg(i));
    if (word.size() < 2 || word[0] != '/') continue;
    apply_option(options, word[1], word.view().substr(2));
  }
  return options;
}

std::string_view unknown_long_option(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) break;
    std::string_view arg = argv[i];
    if (arg.size() > 2 && arg.substr(0, 2) == "--" && !is_known_long_option(arg)) return arg;
  }
  return {};
}

bool is_door_check(int argc, const char* const* argv) {
  return argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == "--check";
}
