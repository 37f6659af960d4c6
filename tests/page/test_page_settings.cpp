/*
 * Checks how read_page_settings turns the lines of tindrel.cfg into the shared page_settings, and
 * how it halts when the file is absent, cut short or holds a bad number. The file names no fields:
 * a line's meaning comes from its position, and the sound count decides how many name lines
 * precede the page limit. Tests build a file from three_sounds or with_rest, write it, run the
 * reader and inspect page_settings; the failing ones go through run_until_halt and look at the
 * exit code, the stop message and what the caller and the sysop were shown.
 */
#include "page/page_settings.h"

#include <string>
#include <vector>

#include "door/door_context.h"
#include "door/exit_status.h"
#include "page/page_support.h"
#include "platform/pc/runtime.h"

namespace {

// Every line gets a CR LF, the last one too, so a single empty string still makes a line while an
// empty list makes an empty file.
std::string cfg(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// A settings file with three sounds, every field distinct.
std::vector<std::string> three_sounds() {
  // Index n is line n + 1 of the file: 5 is the page limit, 15 and 16 are the switches, and the
  // last is the chat command. Tests replace lines by these indexes, and kNames below follows the
  // same order, so a line added here must be matched in both.
  return {"C:\\SOUND\\PLAYER.EXE",
          "3",
          "one.wav",
          "two.wav",
          "three.wav",
          "4",
          "|12Too many pages",
          "|14Paging the sysop",
          "|11Paging...",
          "10",
          "11",
          "12",
          "13",
          "|04Not here",
          "|07Press a key",
          "Y",
          "Y",
          "18",
          "8",
          "|09Closed",
          "CHAT.EXE /N2"};
}

class PageSettingsTest : public PageTest {
 protected:
  // The report a damaged file gets: the missing file's, with the line
  // named for the sysop in the last words, after a key.
  void expect_reported(const std::string& bytes, const std::string& why) {
    write_file("tindrel.cfg", bytes);
    // The report waits for a key before it halts, so the key has to be queued before the reader
    // runs.
    pc_.keyboard.type("x");
    EXPECT_EQ(run_until_halt([] { read_page_settings(); }), kExitBadConfiguration) << why;
    EXPECT_EQ(std::string(stop_message().view()), "ERROR! tindrel.cfg bad or missing: " + why);
  }
};

TEST_F(PageSettingsTest, ReadsEveryFieldInFileOrder) {
  write_file("tindrel.cfg", cfg(three_sounds()));
  read_page_settings();
  const PageSettings& s = page_settings;
  EXPECT_EQ(s.player_path, "C:\\SOUND\\PLAYER.EXE");
  EXPECT_EQ(s.sound_count, 3);
  EXPECT_EQ(s.sound_files[0], "one.wav");
  EXPECT_EQ(s.sound_files[1], "two.wav");
  EXPECT_EQ(s.sound_files[2], "three.wav");
  // A count of 3 fills slots 0 to 2; the slots after them must be empty.
  for (int i = 3; i < kMaxSoundFiles; ++i) EXPECT_TRUE(s.sound_files[i].empty()) << i;
  EXPECT_EQ(s.max_pages, 4);
  EXPECT_EQ(s.too_many_message, "|12Too many pages");
  EXPECT_EQ(s.heading_message, "|14Paging the sysop");
  EXPECT_EQ(s.paging_message, "|11Paging...");
  EXPECT_EQ(s.label_user_colour, 10);
  EXPECT_EQ(s.user_name_colour, 11);
  EXPECT_EQ(s.label_reason_colour, 12);
  EXPECT_EQ(s.reason_colour, 13);
  EXPECT_EQ(s.not_available_message, "|04Not here");
  EXPECT_EQ(s.press_key_message, "|07Press a key");
  EXPECT_EQ(s.log_switch, 'Y');
  EXPECT_EQ(s.hours_switch, 'Y');
  EXPECT_EQ(s.hours_from, 18);
  EXPECT_EQ(s.hours_until, 8);
  EXPECT_EQ(s.closed_hours_message, "|09Closed");
  EXPECT_EQ(s.chat_command, "CHAT.EXE /N2");
}

// The lines after the page limit, as three_sounds() has them.
std::vector<std::string> after_max_pages() {
  // Skips six lines: the player, the count, three names and the page limit. Index 6 is the
  // too-many-pages message.
  std::vector<std::string> all = three_sounds();
  return std::vector<std::string>(all.begin() + 6, all.end());
}

// The head must run from the player through the page limit, as {"player", "0", "5"} does;
// otherwise the fixed lines added here land on the wrong fields.
std::vector<std::string> with_rest(std::vector<std::string> head) {
  for (const std::string& line : after_max_pages()) head.push_back(line);
  return head;
}

TEST_F(PageSettingsTest, NoSoundsMeansMaxPagesComesNext) {
  write_file("tindrel.cfg", cfg(with_rest({"player", "0", "5"})));
  read_page_settings();
  EXPECT_EQ(page_settings.sound_count, 0);
  EXPECT_EQ(page_settings.max_pages, 5);
  EXPECT_EQ(page_settings.too_many_message, "|12Too many pages");
  for (const auto& f : page_settings.sound_files) EXPECT_TRUE(f.empty());
}

// The count is stored as written, but for the name lines it acts like 0, so "5" on the third line
// is the page limit.
TEST_F(PageSettingsTest, NegativeSoundCountReadsNoNames) {
  write_file("tindrel.cfg", cfg(with_rest({"player", "-2", "5"})));
  read_page_settings();
  EXPECT_EQ(page_settings.sound_count, -2);
  EXPECT_EQ(page_settings.max_pages, 5);
}

// All twelve name lines have to be consumed although only ten are kept. If reading stopped after
// s10.wav, the page limit would be looked for in "s11.wav" instead of "7".
TEST_F(PageSettingsTest, NamesBeyondTheTenthAreReadAndDropped) {
  std::vector<std::string> lines = {"player", "12"};
  for (int i = 1; i <= 12; ++i) lines.push_back("s" + std::to_string(i) + ".wav");
  lines.push_back("7");
  write_file("tindrel.cfg", cfg(with_rest(lines)));
  read_page_settings();
  EXPECT_EQ(page_settings.sound_files[9], "s10.wav");
  EXPECT_EQ(page_settings.max_pages, 7);
  EXPECT_EQ(page_settings.too_many_message, "|12Too many pages");
}

TEST_F(PageSettingsTest, LongTextLineKeeps255AndNextFieldFromNextLine) {
  std::string long_path(300, 'p');
  // The two marks show where the cut falls: offset 254 is the 255th character and the last one
  // kept, offset 255 the first one dropped. The remainder of the long line must be skipped too, or
  // it would be read as the sound count.
  long_path[254] = 'E';
  long_path[255] = 'X';
  write_file("tindrel.cfg", cfg(with_rest({long_path, "1", "only.wav", "4"})));
  read_page_settings();
  EXPECT_EQ(page_settings.player_path.size(), 255u);
  EXPECT_EQ(page_settings.player_path.back(), 'E');
  EXPECT_EQ(page_settings.sound_count, 1);
  EXPECT_EQ(page_settings.sound_files[0], "only.wav");
}

struct SwitchCase {
  std::string line;
  char expected;
};

TEST_F(PageSettingsTest, SwitchesAreTheFirstCharacterOfTheirLine) {
  // Nothing is trimmed or changed to upper case: "no" gives 'n' and " N" gives the blank. An empty
  // line gives the CR of its own line end.
  const SwitchCase cases[] = {{"No", 'N'},  {"no", 'n'}, {"N", 'N'},
                              {"Yes", 'Y'}, {"", '\r'},  {" N", ' '}};
  for (const auto& c : cases) {
    std::vector<std::string> lines = three_sounds();
    lines[15] = c.line;  // log_switch
    lines[16] = c.line;  // hours_switch
    write_file("tindrel.cfg", cfg(lines));
    read_page_settings();
    EXPECT_EQ(page_settings.log_switch, c.expected) << '"' << c.line << '"';
    EXPECT_EQ(page_settings.hours_switch, c.expected) << '"' << c.line << '"';
    // This field follows the two switches, so 18 shows that the rest of each switch line was
    // consumed, even when the character taken was the CR itself.
    EXPECT_EQ(page_settings.hours_from, 18) << '"' << c.line << '"';
  }
}

TEST_F(PageSettingsTest, EmptyNumberLineTakesTheNextLinesNumber) {
  // The sysop left max_pages' line empty: the number comes from the next
  // line, and every later field moves up by one.
  std::vector<std::string> lines = with_rest({"player", "0", "", "3", "too many"});
  // The head brings its own "too many" line. Left in, the standard message would be read as the
  // heading and the later fields would be one line off.
  lines.erase(lines.begin() + 5);  // the old too-many message
  write_file("tindrel.cfg", cfg(lines));
  read_page_settings();
  EXPECT_EQ(page_settings.max_pages, 3);
  EXPECT_EQ(page_settings.too_many_message, "too many");
  EXPECT_EQ(page_settings.heading_message, "|14Paging the sysop");
}

TEST_F(PageSettingsTest, NumberLineKeepsOnlyItsFirstWord) {
  // Blanks before the number are skipped and the words after it dropped, so the first line gives 2
  // and the names start on the next line. A negative page limit is kept as it stands.
  write_file("tindrel.cfg",
             cfg(with_rest({"player", "  2 sounds follow", "a.wav", "b.wav", "-1"})));
  read_page_settings();
  EXPECT_EQ(page_settings.sound_count, 2);
  EXPECT_EQ(page_settings.sound_files[1], "b.wav");
  EXPECT_EQ(page_settings.max_pages, -1);
}

TEST_F(PageSettingsTest, LineEndsOfEveryKindAndWhatFollowsTheLastLine) {
  std::string rest;
  for (const std::string& line : after_max_pages()) rest += line + "\n";
  // LF, CR and CR LF each end exactly one line. If the CR LF after a.wav counted twice, the second
  // sound would be empty and b.wav would be taken for the page limit.
  write_file("tindrel.cfg", "player\n2\ra.wav\r\nb.wav\n9\r" + rest + "\x1a" + "ignored\r\n");
  read_page_settings();
  EXPECT_EQ(page_settings.player_path, "player");
  EXPECT_EQ(page_settings.sound_files[0], "a.wav");
  EXPECT_EQ(page_settings.sound_files[1], "b.wav");
  EXPECT_EQ(page_settings.max_pages, 9);
  EXPECT_EQ(page_settings.chat_command, "CHAT.EXE /N2");

  // The last line needs no line end, and what follows it is never read.
  write_file("tindrel.cfg", cfg(three_sounds()) + "notes: 12x\r\n");
  read_page_settings();
  EXPECT_EQ(page_settings.chat_command, "CHAT.EXE /N2");
  std::string no_end = cfg(three_sounds());
  // Two characters fewer removes just the final CR LF.
  write_file("tindrel.cfg", no_end.substr(0, no_end.size() - 2));
  read_page_settings();
  EXPECT_EQ(page_settings.chat_command, "CHAT.EXE /N2");
  // An empty chat command is a line that is there.
  std::vector<std::string> lines = three_sounds();
  lines.back() = "";
  write_file("tindrel.cfg", cfg(lines));
  read_page_settings();
  EXPECT_TRUE(page_settings.chat_command.empty());
}

TEST_F(PageSettingsTest, AFileCutBeforeAnyLineIsReportedNamingIt) {
  const char* kNames[] = {"the sound player",
                          "the number of sound files",
                          "sound file 1",
                          "sound file 2",
                          "sound file 3",
                          "the page limit",
                          "the too-many-pages message",
                          "the heading",
                          "the paging message",
                          "the user label's colour",
                          "the user name's colour",
                          "the reason label's colour",
                          "the reason's colour",
                          "the not-available message",
                          "the press-a-key message",
                          "the log switch",
                          "the hours switch",
                          "the first paging hour",
                          "the last paging hour",
                          "the closed-hours message",
                          "the chat command"};
  std::vector<std::string> lines = three_sounds();
  // Stops the test here if the two lists differ in length, before kNames could be indexed past its
  // end.
  ASSERT_EQ(lines.size(), std::size(kNames));
  for (std::size_t kept = 0; kept < lines.size(); ++kept) {
    std::string bytes = cfg(std::vector<std::string>(lines.begin(), lines.begin() + kept));
    std::string why = "it ends before line " + std::to_string(kept + 1) + " (" + kNames[kept] + ")";
    expect_reported(bytes, why);
    // A Ctrl-Z ends the data as the end of the file does.
    expect_reported(bytes + "\x1a" + cfg(lines), why);
  }
}

TEST_F(PageSettingsTest, ANumberLineThatIsNotANumberIsReportedNamingIt) {
  struct Case {
    std::size_t index;
    const char* line;
    const char* why;
  };
  // The first word must be a number as a whole: a letter after the digits, a lone sign or a
  // fraction is refused. 99999 is all digits and is refused as well, so the value must also be in
  // range.
  const Case kCases[] = {
      {1, "three", "line 2 (the number of sound files) is not a number"},
      {5, "12x", "line 6 (the page limit) is not a number"},
      {5, "99999", "line 6 (the page limit) is not a number"},
      {5, "$10", "line 6 (the page limit) is not a number"},
      {9, "\x01\x02", "line 10 (the user label's colour) is not a number"},
      {12, "-", "line 13 (the reason's colour) is not a number"},
      {17, "6pm", "line 18 (the first paging hour) is not a number"},
      {18, "8.5", "line 19 (the last paging hour) is not a number"},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> lines = three_sounds();
    lines[c.index] = c.line;
    expect_reported(cfg(lines), c.why);
  }
  // Blank lines before a number count as lines.
  std::vector<std::string> lines = three_sounds();
  lines[5] = "";
  lines.insert(lines.begin() + 6, "x4");
  expect_reported(cfg(lines), "line 7 (the page limit) is not a number");
}

TEST_F(PageSettingsTest, ADamagedFileShowsTheReportAndTheLineOnlyToTheSysop) {
  caller_on_line();
  caller_types("x");
  write_file("tindrel.cfg", cfg({"player", "3"}));
  EXPECT_EQ(run_until_halt([] { read_page_settings(); }), kExitBadConfiguration);
  const std::string& sent = caller_got();
  EXPECT_NE(sent.find("ERROR! tindrel.cfg bad or missing\r\nInform ZENTO MARLU at once"),
            std::string::npos);
  // The caller's text stops at the general words; the reason appears on the third row of the local
  // screen.
  EXPECT_EQ(sent.find("line"), std::string::npos);
  EXPECT_EQ(screen_row(pc_.screen, 1), "ERROR! tindrel.cfg bad or missing");
  EXPECT_EQ(screen_row(pc_.screen, 2), "Inform ZENTO MARLU at once");
  EXPECT_EQ(screen_row(pc_.screen, 3), "it ends before line 3 (sound file 1)");
}

TEST_F(PageSettingsTest, MissingFileIsReportedAndHaltsAfterAKey) {
  caller_on_line();
  caller_types("x");
  // No settings file is written in this test, so the reader finds none to open.
  int code = run_until_halt([] { read_page_settings(); });
  EXPECT_EQ(code, kExitBadConfiguration);
  // The seed's words, then where it was looked for, why, and what to do.
  const std::string words(stop_message().view());
  // A match at position 0 means the message starts this way, and the slash that ends it means a
  // full path is shown. The directory itself varies, so the file name and the advice are looked
  // for separately below.
  EXPECT_EQ(words.rfind("ERROR! tindrel.cfg bad or missing: /", 0), 0u) << words;
  EXPECT_NE(words.find("/tindrel.cfg: No such file or directory; `tindrel --init DIR` copies "
                       "the example's"),
            std::string::npos)
      << words;
  const std::string& sent = caller_got();
  EXPECT_NE(sent.find("ERROR! tindrel.cfg bad or missing\r\nInform ZENTO MARLU at once"),
            std::string::npos);
  // The door returns to grey after the key.
  EXPECT_EQ(sent.substr(sent.size() - 7), "\x1b[0;37m");
  // The report took the caller's key from the line, so none is left for a later read.
  EXPECT_TRUE(pc_.fossil.received.empty());

  EXPECT_EQ(screen_row(pc_.screen, 1), "ERROR! tindrel.cfg bad or missing");
  EXPECT_EQ(screen_row(pc_.screen, 2), "Inform ZENTO MARLU at once");
  Cell c = pc_.screen.cell(1, 1);
  // The mask keeps the blink bit and the four foreground bits and leaves out the background: 0x8C
  // is 0x80 for blinking plus colour 12. The check below uses the same mask to show that blinking
  // is off again and the colour is back to 7.
  EXPECT_EQ(c.attr & 0x8F, 0x8C);  // light red, blinking
  EXPECT_EQ(pc_.screen.attr() & 0x8F, 7);
}

}  // namespace
