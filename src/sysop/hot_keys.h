// The sysop's ALT-key bindings and the help screen.
#pragma once

#include <cstdint>

#include "platform/pc/text.h"

using HotKeyHandler = void (*)();

struct HotKeyEntry {
  HotKeyHandler handler;
  const char* label;  // nullptr: no label
};

struct HotKeyTable {
  HotKeyEntry entries[26];  // 'A' .. 'Z'
};

extern HotKeyTable hot_keys;

// The letter that ALT gives for a scan code (0 to 50), or 0 for none.
char key_scan_letter(std::uint8_t scan);

// Binds the sysop's keys and installs them as the key wait's extended-key
// hook. The information screen belongs to start-up, above this layer, so it
// comes in as the handler for ALT-I.
void install_hot_keys(HotKeyHandler system_info_screen);
// Runs the handler bound to the scan code's letter and clears the code; any
// other code is left as it was.
void dispatch_hot_key(std::uint8_t& scan);
void show_hot_key_help();
