#include "page/page_main.h"

#include "page/page_counter.h"
#include "page/page_journal.h"
#include "page/page_log.h"
#include "page/page_screen.h"
#include "page/page_settings.h"
#include "platform/pc/pc.h"
#include "platform/pc/runtime.h"
#include "start/door_start.h"

namespace {

PageStage stage_after_rules(int hour) {
  switch (paging_refusal(hour)) {
    case PagingRefusal::Hours: return PageStage::RefusedForHours;
    case PagingRefusal::Limit: return PageStage::RefusedForLimit;
    case PagingRefusal::None: break;
  }
  return PageStage::Paging;
}

}  // namespace

[[noreturn]] void run_page_door() {
  reach_page_stage(PageStage::Starting);
  door_start("tindrel.ctl");
  read_page_settings();
  update_page_counter();
  // Taken once: the hour decides the rules, and the log shows the same moment.
  DateTime now = pc().clock->now();
  reach_page_stage(stage_after_rules(now.hour));
  check_paging_rules(now.hour);
  read_chat_reason();
  // The entry needs nothing the rest of the page brings, and a hang-up at the
  // last key or an ending signal must not lose it.
  append_page_log(now);
  reach_page_stage(page_the_sysop() ? PageStage::Answered : PageStage::NotAnswered);
  halt(0);
}
