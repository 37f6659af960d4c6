#include "page/page_screen.h"

#include "door/door_context.h"
#include "door/door_input.h"
#include "door/door_output.h"
#include "door/door_text.h"
#include "door/line_editor.h"
#include "page/colour_coded.h"
#include "page/page_settings.h"
#include "platform/pc/console.h"
#include "platform/pc/dos_file.h"
#include "platform/pc/pc.h"
#include "platform/pc/text_screen.h"

Text chat_reason;

namespace {

constexpr std::string_view kChatBatch = "ext_chat.bat";
// What the BBS runs when nobody answered: a command that does nothing.
constexpr std::string_view kNoChatLine = "@echo Blech > null";

constexpr char kFullBlock = '\xDB';
constexpr char kHorizontalLine = '\xC4';

constexpr int kSummaryRow = 22;
constexpr int kLastPageRow = 21;
constexpr int kDoorWindowBottom = 24;

// 20000 key tests with a dot after every 1000: the sysop's moment to answer
// lasts as long as those tests take.
constexpr int kBreakInTests = 20000;
constexpr int kTestsPerDot = 1000;

constexpr int kSoundChoices = 10;  // 0 to 9, and 0 is drawn again

// splitmix64: one step from a clock seed is plenty for picking a sound.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

void write_chat_batch(std::string_view line) {
  TextWriter bat;
  bat.create(kChatBatch);
  bat.write_line(line);
  bat.close();
}

void set_local_window(int bottom) { console().set_window(1, 1, TextScreen::kCols, bottom); }

void draw_input_bar() {
  set_fore_colour(1);
  door_write(":");
  char blocks[kBarBlocks];
  for (char& b : blocks) b = kFullBlock;
  door_write(std::string_view(blocks, kBarBlocks));
  door_goto(2, static_cast<std::uint8_t>(console().where_y()));
  set_fore_colour(15);
  set_back_colour(1);
}

// The sysop's summary under the page, in its own colours whatever the
// door's colour setting says.
void show_local_summary() {
  TextScreen& con = console();
  con.goto_xy(1, kSummaryRow);
  con.set_background(0);
  con.set_foreground(15);
  char rule[kRuleLength];
  for (char& c : rule) c = kHorizontalLine;
  con_write_line(std::string_view(rule, kRuleLength));
  const PageSettings& s = page_settings;
  con.set_foreground(s.label_user_colour);
  con_write("User Online is - ");
  con.set_foreground(s.user_name_colour);
  con_write(door.user_first_name);
  con_write(" ");
  con_write_line(door.user_last_name);
  con.set_foreground(s.label_reason_colour);
  con_write("Chat Reason is - ");
  con.set_foreground(s.reason_colour);
  con_write_line(chat_reason);
}

// 2026-12-25T09:05:07: the door's local time, the clock the log is written by.
Text iso_8601(const DateTime& t) {
  auto two = [](Text& out, int n) {
    out.push_back(static_cast<char>('0' + n / 10 % 10));
    out.push_back(static_cast<char>('0' + n % 10));
  };
  Text out;
  two(out, t.year / 100);
  two(out, t.year);
  out += "-";
  two(out, t.month);
  out += "-";
  two(out, t.day);
  out += "T";
  two(out, t.hour);
  out += ":";
  two(out, t.minute);
  out += ":";
  two(out, t.second);
  return out;
}

void play_sound() {
  int index = draw_sound_index();
  // The page as the log tells it, for a player that notifies the sysop.
  Text caller = door.user_first_name;
  caller += " ";
  caller += door.user_last_name;
  Text caller_shown = printable_copy(caller);
  // A UTF-8 drop file's name goes to the programs as the BBS wrote it.
  bool utf8_name = !door.user_name_utf8.empty();
  if (utf8_name) caller_shown = door.user_name_utf8;
  Text node = int_text(door.node_number);
  Text bbs = printable_copy(door.bbs_name);
  Text time = iso_8601(pc().clock->now());
  const ProgramVar page[] = {{"TINDREL_PAGE_CALLER", caller_shown, utf8_name},
                             {"TINDREL_PAGE_NODE", node},
                             {"TINDREL_PAGE_BBS", bbs},
                             {"TINDREL_PAGE_REASON", chat_reason},
                             {"TINDREL_PAGE_TIME", time}};
  pc().process->console_page_alert();
  // Whether the player ran is not looked at: a page without a sound is
  // still a page.
  pc().process->run_program(page_settings.player_path, sound_file_for(index), ProgramStdio::Quiet,
                            page);
}

// True when the sysop pressed a key during the dots.
bool wait_for_break_in() {
  con_write("Break into Chat? ");
  bool answered = false;
  int counter = 1;
  do {
    // The caller who hangs up meanwhile ends the call at once: the node is
    // free as soon as its caller is.
    check_carrier();
    // The tests from this one through the next that brings a dot (or the
    // last) find nothing unless a key comes: they are one wait, which a key,
    // a caller's byte or a hang-up ends at once.
    int dot_test = (counter + 1 + kTestsPerDot - 1) / kTestsPerDot * kTestsPerDot - 1;
    if (dot_test > kBreakInTests) dot_test = kBreakInTests;
    unsigned tests = 1;
    bool pressed = con_key_within(static_cast<unsigned>(dot_test - counter + 1), tests);
    counter += static_cast<int>(tests) - 1;
    // Only tested: the sysop's key stays in the keyboard buffer.
    if (pressed) {
      answered = true;
      counter = kBreakInTests;
      set_local_window(kDoorWindowBottom);
      write_chat_batch(page_settings.chat_command);
    }
    ++counter;
    if (counter % kTestsPerDot == 0) con_write(" . ");
  } while (counter != kBreakInTests + 1);
  return answered;
}

// Each row the page writes below the reason is blanked first, so that
// nothing of a reason that wrapped onto it is left beside the page's text.
// The sysop's copy sits a row higher (the summary scrolled it) and its
// cursor starts again at the top once the sysop answers: only the paging
// message's row (page_the_sysop) is one of the reason's rows there.
void end_page_line() {
  door_write_line("");
  if (!door.local_mode) transmit_text("\x1b[K");
}

}  // namespace

int draw_sound_index() {
  int index;
  do {
    index = static_cast<int>(mix(pc().clock->fine_ticks()) % kSoundChoices);
  } while (index == 0);
  return index;
}

std::string_view sound_file_for(int index) {
  if (index < 1 || index > page_settings.sound_count || index > kMaxSoundFiles) return {};
  return page_settings.sound_files[index - 1].view();
}

void read_chat_reason() {
  const PageSettings& s = page_settings;
  door_clear_screen();
  door_write_line("");
  write_colour_coded(s.heading_message);
  door_write_line("");

  draw_input_bar();
  // The line editor took no control but a Tab; the log and the sysop's
  // console take none.
  chat_reason = printable_copy(door_read_line());
  door_write_line("");
  // From here on the page has happened, whatever ends the call: until the
  // sysop breaks in, the BBS is told nobody did.
  write_chat_batch(kNoChatLine);
}

bool page_the_sysop() {
  const PageSettings& s = page_settings;
  show_local_summary();
  set_local_window(kLastPageRow);

  set_fore_colour(15);
  set_back_colour(0);
  door_goto(1, 5);
  door_clear_to_line_end();
  write_colour_coded(s.paging_message);

  play_sound();
  const bool answered = wait_for_break_in();

  end_page_line();
  end_page_line();
  if (!answered) write_colour_coded(s.not_available_message);
  end_page_line();
  end_page_line();
  if (!answered) {
    write_colour_coded(s.press_key_message);
    door_read_key();
  }
  set_local_window(kDoorWindowBottom);
  return answered;
}
