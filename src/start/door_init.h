// tindrel --init DIR [--nodes N] [--user USER] [--server]: a door directory
// made from the installed examples, answered like --help before the door
// proper. DIR (and any parent it lacks) gets the two settings files, the
// sound player, the notifier, the sounds and a sample DOOR.SYS; with
// --nodes, node1 .. nodeN beside them, each with links to the shared files.
// Nothing there already is replaced. --user gives the directories and what
// was made to the user the door runs as; --server makes the settings of a
// door server, which name the notifier as the player.
#pragma once

// True when the command line asks for it (--init as the first argument).
bool is_door_init(int argc, const char* const* argv);

// Makes the directory, naming on standard output each thing it made or
// found there; on a failure the reason goes to standard error. The exit
// status: 0, 64 for a command line it cannot read, 66 when no installed
// examples are found, 67 when there is no such user, 73 when something
// cannot be made or given to the user.
int run_door_init(int argc, const char* const* argv);
