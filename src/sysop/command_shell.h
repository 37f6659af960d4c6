// The sysop's drop to the operating system's command interpreter.
#pragma once

void run_command_shell();
