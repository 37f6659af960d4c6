/*
 * Checks how a halted page is classed and what record it leaves in the journal. The fixture fills
 * the shared door context and chat_reason; a case then sets the page stage, hands a Halt to
 * page_outcome or journal_page, and compares the outcome or the records collected by the fake
 * process in pc_. The stage must be set before the call, because the same halt status gives
 * different outcomes at different stages.
 */
#include <string>

#include "door/door_context.h"
#include "page/page_journal.h"
#include "page/page_screen.h"
#include "platform/pc/runtime.h"
#include "support/test_pc.h"

namespace {

class PageJournalTest : public DoorTest {
 protected:
  PageJournalTest() {
    door.node_number = 3;
    door.user_first_name = "ANN";
    door.user_last_name = "LEE";
    door.bbs_name = "The Cellar";
    door.local_mode = 1;
    chat_reason = "my upload";
  }
  // The stage is not a member of the fixture, so it is put back here; otherwise the next test
  // would begin at the stage the last case reached.
  ~PageJournalTest() override { reach_page_stage(PageStage::Starting); }

  static Halt stop(int code) {
    return Halt{.code = code, .runtime_error = false, .place = {}, .file = {}, .detail = {}};
  }
};

TEST_F(PageJournalTest, OutcomeByWhereTheHaltCameAndItsStatus) {
  struct Case {
    PageStage stage;
    int code;
    bool remote_carrier_gone;
    PageOutcome outcome;
  } cases[] = {
      {PageStage::Starting, 0, false, PageOutcome::None},
      {PageStage::Starting, 66, false, PageOutcome::Error},
      {PageStage::Starting, 129, false, PageOutcome::Error},
      {PageStage::RefusedForLimit, 0, false, PageOutcome::RefusedForLimit},
      {PageStage::RefusedForHours, 0, false, PageOutcome::RefusedForHours},
      {PageStage::RefusedForHours, 129, false, PageOutcome::CallerLeft},
      {PageStage::Paging, 0, false, PageOutcome::TimeLimit},
      {PageStage::Paging, 0, true, PageOutcome::CallerLeft},
      {PageStage::Paging, 129, false, PageOutcome::CallerLeft},
      {PageStage::Paging, 143, false, PageOutcome::Error},
      {PageStage::Paging, 5, false, PageOutcome::Error},
      {PageStage::Answered, 0, false, PageOutcome::Answered},
      {PageStage::NotAnswered, 0, false, PageOutcome::NotAnswered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.stage) << " " << c.code);
    if (c.remote_carrier_gone) {
      caller_on_line();
      pc_.fossil.carrier = false;
    }
    reach_page_stage(c.stage);
    EXPECT_EQ(page_outcome(stop(c.code)), c.outcome);
    // The row without a carrier sets up a caller on line and leaves the fake's carrier down, so
    // local mode is restored before the next row.
    door.local_mode = 1;
  }
}

TEST_F(PageJournalTest, OneRecordWithNodeCallerBbsOutcomeAndReason) {
  struct Case {
    PageStage stage;
    Halt halt;
    std::string record;
    JournalPriority priority;
  } cases[] = {
      {PageStage::NotAnswered, stop(0),
       "page on node 3 by ANN LEE at The Cellar: not answered; reason: my upload",
       JournalPriority::Notice},
      {PageStage::RefusedForLimit, stop(0),
       "page on node 3 by ANN LEE at The Cellar: refused for the limit", JournalPriority::Info},
      {PageStage::Paging,
       Halt{.code = 5,
            .runtime_error = true,
            .place = "file open",
            .file = "counter.dat",
            .detail = {}},
       "page on node 3 by ANN LEE at The Cellar: error (Runtime error 5 at file open: "
       "counter.dat.); reason: my upload",
       JournalPriority::Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    // Cleared for each row, so that the size of 1 below counts this row's record alone.
    pc_.process.journal_records.clear();
    reach_page_stage(c.stage);
    journal_page(c.halt);
    ASSERT_EQ(pc_.process.journal_records.size(), 1u);
    EXPECT_EQ(pc_.process.journal_records[0].second.substr(0, c.record.size()), c.record);
    EXPECT_EQ(pc_.process.journal_records[0].first, c.priority);
  }
  // A caller whose name came with controls is shown printable.
  pc_.process.journal_records.clear();
  // ESC and BEL each become one dot while the printable "]2;X" between them stays. The empty last
  // name must leave no extra space before "at".
  door.user_first_name = "EVE\x1b]2;X\a";
  door.user_last_name = "";
  reach_page_stage(PageStage::RefusedForHours);
  journal_page(stop(0));
  ASSERT_EQ(pc_.process.journal_records.size(), 1u);
  // The whole record is compared, which also shows that this refusal names no reason although
  // chat_reason is still set.
  EXPECT_EQ(pc_.process.journal_records[0].second,
            "page on node 3 by EVE.]2;X. at The Cellar: refused for the hours");
  // No page, no record.
  pc_.process.journal_records.clear();
  // Starting with status 0 is the None outcome of the first test.
  reach_page_stage(PageStage::Starting);
  journal_page(stop(0));
  EXPECT_TRUE(pc_.process.journal_records.empty());
}

}  // namespace
