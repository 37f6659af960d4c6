// Measures the CPU a whole page takes at the local console and prints it.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "comm/port.h"
#include "door/door_context.h"
#include "page/page_counter.h"
#include "page/page_log.h"
#include "page/page_screen.h"
#include "page/page_settings.h"
#include "platform/pc/runtime.h"
#include "support/test_pc.h"

namespace {

// Written as tindrel.cfg before the first page; every line ends in CR LF.
const char kSettings[] =
    "./play-sound\r\n3\r\nchime.wav\r\nbell.wav\r\nbeep.wav\r\n32767\r\n"
    "|12Too many pages\r\n|14 Paging the sysop: why would you like to chat?\r\n"
    "|10 Paging the sysop for you, please wait...\r\n11\r\n15\r\n11\r\n14\r\n"
    "|12 Not here\r\n|07 Press any key\r\nYes\r\nNo\r\n18\r\n8\r\n|12 Closed\r\n"
    "echo Sysop answered > chat.txt\r\n";

struct CpuTime {
  double user, system;
};

// Totals for the whole process since it started, so a caller takes two readings and subtracts.
// Seconds and microseconds are joined: 3 s and 250000 us give 3.25.
CpuTime cpu_time() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto secs = [](const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1e6; };
  return {secs(ru.ru_utime), secs(ru.ru_stime)};
}

// Queues its own input before the page code runs, as nobody is there to type during the run.
void one_page(TestPc& machine) {
  machine.keyboard.type("I would like to talk about the next meeting\r");
  // The sysop's key is down while the sound plays: the wait ends at once.
  machine.process.on_launch = [&machine] { machine.keyboard.type(" "); };
  read_page_settings();
  update_page_counter();
  // One clock reading serves both the paging rules and the log entry.
  DateTime now = machine.clock.now();
  check_paging_rules(now.hour);
  read_chat_reason();
  append_page_log(now);
  page_the_sysop();
  // Left in the queue, this key would come ahead of the next page's typed reason.
  machine.keyboard.read_key();  // the sysop's key, left unread by the page
  machine.process.launches.clear();
}

}  // namespace

int main(int argc, char** argv) {
  int pages = argc > 1 ? std::atoi(argv[1]) : 2000;
  char tmpl[] = "/tmp/tindrel-bench-XXXXXX";
  // mkdtemp fills in tmpl itself and dir points into it. The working directory moves there because
  // the settings file is named by a relative path.
  const char* dir = mkdtemp(tmpl);
  char cwd[PATH_MAX];
  if (!dir || !getcwd(cwd, sizeof cwd) || chdir(dir) != 0) return 1;

  TestPc machine;
  door = DoorContext{};
  port_layer_startup();
  door.user_first_name = "JOHN";
  door.user_last_name = "SMITH";
  door.local_mode = 1;
  door.ansi_colour = 1;
  door.time_limit_minutes = 120;
  machine.screen.set_window(1, 1, 80, 24);
  write_file("tindrel.cfg", kSettings);

  try {
    one_page(machine);  // warm-up: creates counter.dat and the log
    // Read after the warm-up, so that creating the files is not counted.
    CpuTime cpu0 = cpu_time();
    auto wall0 = std::chrono::steady_clock::now();
    for (int i = 0; i < pages; ++i) one_page(machine);
    CpuTime cpu1 = cpu_time();
    double user = cpu1.user - cpu0.user, system = cpu1.system - cpu0.system;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    std::printf("page at the local console, %d pages (no break-in wait, no player)\n", pages);
    // Seconds over the run become microseconds a page: 0.5 s over 2000 pages prints 250.0.
    std::printf("  CPU  %.1f us per page: %.1f user, %.1f system\n", (user + system) / pages * 1e6,
                user / pages * 1e6, system / pages * 1e6);
    std::printf("  wall %.1f us per page (counter.dat is synced to disk every page)\n",
                wall / pages * 1e6);
  } catch (const Halt& h) {
    // A halt skips the figures but still reaches the cleanup below.
    std::printf("the page halted with code %d\n", h.code);
  }

  // Step out of the scratch directory before deleting it; dir is an absolute path, so it still
  // holds. With ec, a failed removal does not throw.
  if (chdir(cwd) != 0) return 1;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
