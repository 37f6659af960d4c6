#include "page/page_main.h"

#include "page/page_counter.h"
#include "page/page_log.h"
#include "page/page_screen.h"
#include "page/page_settings.h"
#include "platform/pc/pc.h"
#include "platform/pc/runtime.h"
#include "start/door_start.h"

[[noreturn]] void run_page_door() {
  door_start("tindrel.ctl");
  read_page_settings();
  update_page_counter();
  // Taken once: the hour decides the rules, and the log shows the same moment.
  DateTime now = pc().clock->now();
  check_paging_rules(now.hour);
  run_page_screen();
  append_page_log(now);
  halt(0);
}
