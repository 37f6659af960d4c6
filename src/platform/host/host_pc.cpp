#include "platform/host/host_pc.h"

#include <sys/prctl.h>

#include <cstdlib>

#include "platform/host/host_clock.h"
#include "platform/host/host_file_open.h"
#include "platform/host/host_io.h"
#include "platform/host/host_keyboard.h"
#include "platform/host/host_line.h"
#include "platform/host/host_process.h"
#include "platform/host/host_signal.h"
#include "platform/host/host_terminal.h"
#include "platform/host/host_uart_lines.h"
#include "platform/host/line_fossil.h"
#include "platform/pc/bios.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/text_screen.h"

namespace {

TextScreen screen;

}  // namespace

void host_pc_startup(int argc, char** argv) {
  // Before the door opens anything of its own: only these can be lent.
  host_note_inherited_descriptors();
  // The machine lives in static storage for the whole run: no heap.
  static Bios bios(screen, adapter_from_name(std::getenv("TINDREL_VIDEO")));
  static HostKeyboard keyboard(host_key_test_ns());
  static HostClock clock;
  static HostProcess process(argc, argv);
  static LineFossil fossil;  // COM1..COM4 as TINDREL_COM1..4 say
  static Pc machine{&screen, &bios, &keyboard, &clock, &process, &fossil};
  install_pc(&machine);
  install_file_host(&host_file_open());
  attach_host_lines(io_ports());
  // The key test's short waits should last what they are asked for, not
  // the kernel's default 50 us more.
  ::prctl(PR_SET_TIMERSLACK, 1000UL);
  host_signal_startup();
  host_terminal_startup(screen);
  screen.set_present_hook(host_terminal_present);
}

void host_pc_present() { host_terminal_present(); }

void host_pc_shutdown() {
  host_flush_lines();
  // The UARTs' lines are kept for the run; here they go back to the BBS.
  release_host_lines();
  host_terminal_shutdown();
}

void host_report(std::string_view line) { host_terminal_report(line); }
