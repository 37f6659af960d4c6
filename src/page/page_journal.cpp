/*
 * Turns the way a run ended into one system journal record. The main sequence leaves its latest
 * stage in page_stage; page_outcome weighs that stage against the halt's code, and journal_page
 * takes the words and priority for the result from kOutcomes. A stage must be set before the step
 * it covers, because a halt inside that step is read against whatever stage was set last.
 */
#include "page/page_journal.h"

#include <iterator>
#include <string_view>

#include "comm/port.h"
#include "door/door_context.h"
#include "door/door_text.h"
#include "page/page_screen.h"
#include "platform/pc/pc.h"

namespace {

// How far the main sequence came, as it last said.
PageStage page_stage = PageStage::Starting;

// 128 + SIGHUP: the BBS's word that the caller hung up.
constexpr int kHangUpStatus = 129;

struct OutcomeRow {
  PageOutcome outcome;
  const char* words;
  JournalPriority priority;
};

// Indexed by PageOutcome.
constexpr OutcomeRow kOutcomes[] = {
    {.outcome = PageOutcome::None, .words = "", .priority = JournalPriority::Info},
    {.outcome = PageOutcome::Answered, .words = "answered", .priority = JournalPriority::Notice},
    {.outcome = PageOutcome::NotAnswered,
     .words = "not answered",
     .priority = JournalPriority::Notice},
    {.outcome = PageOutcome::RefusedForLimit,
     .words = "refused for the limit",
     .priority = JournalPriority::Info},
    {.outcome = PageOutcome::RefusedForHours,
     .words = "refused for the hours",
     .priority = JournalPriority::Info},
    {.outcome = PageOutcome::CallerLeft, .words = "caller left", .priority = JournalPriority::Info},
    {.outcome = PageOutcome::TimeLimit, .words = "time limit", .priority = JournalPriority::Info},
    {.outcome = PageOutcome::Error, .words = "error", .priority = JournalPriority::Error},
};
// Checks the number of rows, not their order, and holds only while Error stays the last outcome.
// row_of indexes without comparing the outcome field, so a new outcome needs its row at the
// matching position.
static_assert(std::size(kOutcomes) == static_cast<std::size_t>(PageOutcome::Error) + 1);

const OutcomeRow& row_of(PageOutcome outcome) {
  return kOutcomes[static_cast<std::size_t>(outcome)];
}

bool caller_gone() { return !door.local_mode && !has_carrier(); }

// A stop of the door's own during the page: the caller's line went, or
// the caller's time did.
PageOutcome ended_call() {
  return caller_gone() ? PageOutcome::CallerLeft : PageOutcome::TimeLimit;
}

}  // namespace

PageOutcome page_outcome(const Halt& stop) {
  // Must come before the general test for a nonzero code, which would report the hang-up as an
  // error. Status 129 gives CallerLeft even after Answered, but while still Starting it falls
  // through to Error.
  if (stop.code == kHangUpStatus && page_stage != PageStage::Starting)
    return PageOutcome::CallerLeft;
  if (stop.code != 0) return PageOutcome::Error;
  switch (page_stage) {
    case PageStage::Starting: return PageOutcome::None;
    case PageStage::RefusedForLimit: return PageOutcome::RefusedForLimit;
    case PageStage::RefusedForHours: return PageOutcome::RefusedForHours;
    // A normal finish sets Answered or NotAnswered before its halt, so code 0 at this stage means
    // the page was cut short.
    case PageStage::Paging: return ended_call();
    case PageStage::Answered: return PageOutcome::Answered;
    case PageStage::NotAnswered: return PageOutcome::NotAnswered;
  }
  return PageOutcome::Error;
}

const char* outcome_words(PageOutcome outcome) { return row_of(outcome).words; }

void journal_page(const Halt& stop) {
  PageOutcome outcome = page_outcome(stop);
  if (outcome == PageOutcome::None) return;
  // page on node 2 by ANNE LEE at The Cellar: not answered; reason: Need help
  Text node = int_text(door.node_number);
  Text caller = door.user_first_name;
  if (!door.user_last_name.empty()) {
    caller += " ";
    caller += door.user_last_name;
  }
  caller = printable_copy(caller);
  // A UTF-8 drop file's name goes to the journal as the BBS wrote it.
  const bool utf8_name = !door.user_name_utf8.empty();
  // Done after printable_copy so that the UTF-8 bytes stay unaltered; utf8_name marks them in the
  // record.
  if (utf8_name) caller = door.user_name_utf8;
  Text bbs = printable_copy(door.bbs_name);
  Text why = stop.runtime_error ? runtime_error_message(stop) : stop_message();
  bool says_why = outcome == PageOutcome::Error && !why.empty();
  // Relies on the order of PageStage: both refusals come before Paging, and Answered and
  // NotAnswered after it.
  bool has_reason = page_stage >= PageStage::Paging && !chat_reason.empty();
  const JournalPart parts[] = {
      "page on node ",
      node,
      caller.empty() ? "" : " by ",
      {caller, utf8_name},
      " at ",
      bbs,
      ": ",
      row_of(outcome).words,
      says_why ? " (" : "",
      says_why ? why.view() : "",
      says_why ? ")" : "",
      has_reason ? "; reason: " : "",
      has_reason ? chat_reason.view() : "",
  };
  pc().process->journal(row_of(outcome).priority, parts);
}

void reach_page_stage(PageStage stage) { page_stage = stage; }
