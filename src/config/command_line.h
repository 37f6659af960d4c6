// The door's slash options: /M /L /S choose a console logon or DORINFOx.DEF
// instead of the control file's BBSTYPE, /N the node, /P the drop path.
#pragma once

#include <cstdint>
#include <optional>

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
