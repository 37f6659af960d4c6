// What became of a page, for the system journal: one record per run that
// got as far as a page, with the node, the caller, the BBS, the outcome and
// the reason. tindrel.log keeps its six lines as they always were.
#pragma once

#include <cstdint>

#include "platform/pc/runtime.h"

enum class PageOutcome : std::uint8_t {
  None,  // no page: the help screen, or a call gone before the door's first screen
  Answered,
  NotAnswered,
  RefusedForLimit,
  RefusedForHours,
  CallerLeft,
  TimeLimit,
  Error,
};

// How far the main sequence came: what a halt from there means.
enum class PageStage : std::uint8_t {
  Starting,         // up to the paging rules
  RefusedForLimit,  // the rules said no: the refusal's message and key
  RefusedForHours,
  Paging,  // the reason, the screens, the sound, the break-in wait
  Answered,     // the page is over: the sysop broke in
  NotAnswered,  // the page is over: nobody did
};

// The main sequence says how far it came; the journal's record reads it.
void reach_page_stage(PageStage stage);

// The outcome of a run that ended with this halt.
PageOutcome page_outcome(const Halt& stop);
// "answered", "refused for the limit", ...; empty for None.
const char* outcome_words(PageOutcome outcome);

// Writes the run's record, when it paged or failed.
void journal_page(const Halt& stop);
