// The console as a window of the sysop's tmux session (TINDREL_CONSOLE=
// tmux:SESSION): one window for each door, so one attach shows every node.
//
// tmux is run directly with fixed arguments, never through a shell, and
// finds its server as it always does (TMUX_TMPDIR, or TMUX inside a tmux
// pane). The window's only program waits for the door's process to end and
// then ends itself, so tmux closes the window on every way out of the door,
// a crash or a kill included, and nothing reads the pane's keys but the
// door. A session the door makes has a first window of its own that stays,
// so the session outlives the last door and is there for the sysop to
// attach to before the next call.
#pragma once

#include <cstddef>

// Opens a window in the session, creating the session when there is none,
// and puts its pane's terminal device into tty. False with why filled in
// when tmux cannot be run or the session cannot be reached.
bool tmux_open_window(const char* session, char* tty, std::size_t tty_size, char* why,
                      std::size_t why_size);
// Names the window after the node ("node2"); nothing without a window.
void tmux_name_window(int node);
// True when the console is a tmux window.
bool tmux_window_open();
