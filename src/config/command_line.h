// The door's slash options: /M /L /S choose a console logon or DORINFOx.DEF
// instead of the control file's BBSTYPE, /N the node, /P the drop path.
#pragma once

#include <optional>

#include "dropfiles/drop_readers.h"

// The logon that /M, /L or /S asked for; none at the start of every scan.
// read_control_file stores it in bbs_type.
extern std::optional<BbsType> logon_override;

// Empties drop_path, then applies the options in order; later ones win.
void read_command_line();
