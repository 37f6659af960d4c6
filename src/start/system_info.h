// The system information screen: what the drop file told the door about the
// caller, the line and the board, on the console only. Shown once at
// start-up and on the sysop's ALT-I.
#pragma once

void show_system_info();
