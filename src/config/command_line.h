// The door's slash options: /M /L /S choose a console logon or DORINFOx.DEF
// instead of the control file's BBSTYPE, /N the node, /P the drop path; and
// the long options of a Linux program, which are answered before the door.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "dropfiles/drop_readers.h"
#include "platform/pc/text.h"

// What the options said; a field that no option sets stays as it starts.
struct CommandLine {
  // The logon that /M, /L or /S asked for; read_control_file stores it in
  // bbs_type.
  std::optional<BbsType> logon_override;
  std::optional<std::uint8_t> node_number;  // /N's number, its low 8 bits
  Text drop_path;  // /P's directory with a backslash after it; empty without /P
};

// The options in order; later ones win.
CommandLine read_command_line();

// The first argument that looks like a long option ("--" and more) and is
// none the door knows (--help, --version, --init, --nodes, --check): a typo
// such as --verison must not start the door. Empty when there is none.
std::string_view unknown_long_option(int argc, const char* const* argv);

// tindrel --check [DIR [OPTION...]]: the first argument asks for it.
bool is_door_check(int argc, const char* const* argv);
