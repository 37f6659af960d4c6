/*
 * Keeps a table with one slot per capital letter and runs its handlers from the hook of the key
 * wait. install_hot_keys must come first: it fills the table and sets the hook. From then on a
 * scan code becomes a letter, the letter picks a slot, and the slot's handler runs before the key
 * wait goes on. The help screen is drawn from the same table, so a newly bound key appears there
 * by its label.
 */
#include "sysop/hot_keys.h"

#include "door/door_input.h"
#include "door/door_output.h"
#include "door/local_colour.h"
#include "platform/pc/console.h"
#include "platform/pc/scan_codes.h"
#include "platform/pc/text_screen.h"
#include "screen/screen_support.h"
#include "sysop/command_shell.h"
#include "sysop/sysop_chat.h"

HotKeyTable hot_keys;

namespace {

// The letter must be a capital from 'A' to 'Z', since its distance from 'A' is the index: 'C'
// fills slot 2.
void bind(char letter, HotKeyHandler handler, const char* label) {
  hot_keys.entries[letter - 'A'] = {handler, label};
}

void drop_to_dos() {
  door_write_line("");
  door_write_line("Sysop dropping to Dos, please stand-by....");
  run_command_shell();
}

}  // namespace

char key_scan_letter(std::uint8_t scan) { return scan <= 50 ? KeyScanLetters[scan] : 0; }

void install_hot_keys(HotKeyHandler system_info_screen) {
  // An empty slot has a null handler, which dispatch_hot_key passes over, and a null label, which
  // the help screen leaves out.
  for (HotKeyEntry& e : hot_keys.entries) e = {nullptr, nullptr};
  set_extended_key_hook(dispatch_hot_key);
  bind('I', system_info_screen, "System Info");
  bind('C', sysop_chat, "Forced Chat");
  bind('D', drop_to_dos, "Drop To Dos");
  bind('H', show_hot_key_help, "Help");
}

void dispatch_hot_key(std::uint8_t& scan) {
  char letter = key_scan_letter(scan);
  if (letter == 0) return;
  HotKeyHandler handler = hot_keys.entries[letter - 'A'].handler;
  if (handler == nullptr) return;
  handler();
  scan = 0;
}

void show_hot_key_help() {
  door_write_line("");
  door_write_line("Sysop using system, please stand-by....");
  save_screen();
  TextScreen& con = console();
  con.clear_window();
  const LocalColours before = local_colours();

  set_local_fore(14);
  con_write_line(
      "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  con_write_line("\xB3 QuillStone Hot-Key Help Info \xB3");
  con_write_line(
      "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  con_write_line("");
  set_local_fore(11);
  con_write("UP-ARR: ");
  set_local_fore(7);
  con_write_line("Time limit + 2");
  set_local_fore(11);
  con_write("DN-ARR: ");
  set_local_fore(7);
  con_write_line("Time limit - 2");
  for (int i = 0; i < 26; ++i) {
    const HotKeyEntry& e = hot_keys.entries[i];
    if (e.label == nullptr) continue;
    set_local_fore(11);
    // The array is made anew on each pass and the '?' at index 4 replaced: i = 8 gives "ALT-I:  ".
    char line[] = "ALT-?:  ";
    line[4] = static_cast<char>('A' + i);
    con_write(line);
    set_local_fore(7);
    con_write_line(e.label);
  }
  con.goto_xy(1, 20);
  set_local_fore(10);
  con_write("- Any key to continue -");

  // Of an extended key only the 0 is taken; its scan code stays for the
  // next read, which gets it as an ordinary character.
  await_local_key();
  con_read_key();

  remember_local_colours(before);
  restore_screen();
}
