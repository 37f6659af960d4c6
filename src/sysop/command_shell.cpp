#include "sysop/command_shell.h"

#include "comm/port.h"
#include "door/caller_line.h"
#include "door/door_context.h"
#include "platform/pc/pc.h"
#include "screen/screen_support.h"

void run_command_shell() {
  save_screen();
  bool had_line = !door.local_mode && port_layer.port_open_ok;
  // Closing the port keeps the modem lines up: the caller stays on line and
  // waits, and nothing of the caller is read meanwhile.
  if (!door.local_mode) close_port();
  // The interpreter COMSPEC names, with no arguments; the console is the
  // sysop's while it runs. Unset or not startable: straight back.
  Text comspec;
  if (pc().process->get_env("COMSPEC", comspec) && !comspec.empty())
    pc().process->run_program(comspec, "", ProgramStdio::Console);
  if (!door.local_mode) open_port(door.com_port);
  restore_screen();
  // A line that was there and cannot be had again went with its caller,
  // who hung up meanwhile.
  if (had_line && !port_layer.port_open_ok) end_call_caller_gone();
}
