/*
 * Winds the door down in order: for a remote call whose port is to be closed, output is drained
 * before the port closes, then the saved video mode, the cursor and the earlier exit procedure are
 * put back.
 */
#include "door/door_exit.h"

#include "comm/port.h"
#include "door/door_context.h"
#include "platform/pc/bios.h"
#include "platform/pc/console.h"
#include "platform/pc/runtime.h"
#include "screen/screen_support.h"

void door_exit_procedure() {
  if (!door.local_mode && door.port_close_at_exit) {
    drain_output();
    con_write_line("De-initializing fossil.");
    close_port();
  }
  set_console_text_mode(door.saved_video_mode);
  show_cursor();
  exit_proc = door.saved_exit_proc;
}
