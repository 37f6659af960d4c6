// The program: module start-ups in their order, the main sequence, and the
// halt processing that runs the exit-procedure chain.
#include <cstdio>

#include "comm/port.h"
#include "comm/uart.h"
#include "config/command_line.h"
#include "door/exit_status.h"
#include "page/door_check.h"
#include "page/page_journal.h"
#include "page/page_main.h"
#include "platform/host/host_pc.h"
#include "platform/pc/console.h"
#include "platform/pc/runtime.h"
#include "screen/screen_support.h"
#include "start/door_init.h"
#include "start/program_info.h"

int main(int argc, char** argv) {
  if (const char* answer = program_info_answer(argc, argv)) {
    std::fputs(answer, stdout);
    return 0;
  }
  if (is_door_init(argc, argv)) return run_door_init(argc, argv);
  if (is_door_check(argc, argv)) return run_door_check(argc, argv);
  std::string_view unknown = unknown_long_option(argc, argv);
  if (!unknown.empty()) {
    std::fprintf(stderr, "tindrel: unknown option %.*s\n", static_cast<int>(unknown.size()),
                 unknown.data());
    std::fputs(program_usage(), stderr);
    return kExitUsage;
  }
  int code = 0;
  Halt stop{};
  try {
    host_pc_startup(argc, argv);  // runtime and console
    uart_startup();
    port_layer_startup();
    screen_support_startup();
    con_write_line(" ANSI-BBS driver routines installed.");
    run_page_door();
  } catch (const Halt& h) {
    stop = h;
    code = h.code;
  }
  // The screen as the halt left it, the door's last words on it, reaches
  // the sysop before any exit procedure clears it or the terminal is given
  // back: whatever ended the door, and wherever it last waited.
  host_pc_present();
  // Before the exit chain lets the caller's line go: whether the caller is
  // still there is part of what became of the page.
  journal_page(stop);
  run_exit_chain();
  host_pc_shutdown();
  // Shown below the restored screen, or on standard error with no console.
  if (stop.runtime_error)
    host_report(runtime_error_message(stop));
  else if (!stop_message().empty())
    host_report(stop_message());
  return code;
}
