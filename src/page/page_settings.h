// The paging door's settings: tindrel.cfg, one value per line in a fixed
// order, no keywords.
#pragma once

#include <cstdint>

#include "platform/pc/text.h"

constexpr int kMaxSoundFiles = 10;

struct PageSettings {
  Text player_path;
  std::int16_t sound_count = 0;
  Text sound_files[kMaxSoundFiles];  // sound file 1 is sound_files[0]
  std::int16_t max_pages = 0;
  Text too_many_message;
  Text heading_message;
  Text paging_message;
  std::int16_t label_user_colour = 0;
  std::int16_t user_name_colour = 0;
  std::int16_t label_reason_colour = 0;
  std::int16_t reason_colour = 0;
  Text not_available_message;
  Text press_key_message;
  char log_switch = 0;    // 'N': pages are not logged
  char hours_switch = 0;  // 'Y': the paging hours apply
  std::int16_t hours_from = 0;
  std::int16_t hours_until = 0;
  Text closed_hours_message;
  Text chat_command;
};

extern PageSettings page_settings;

// Reads tindrel.cfg into page_settings. A missing file, one that ends before
// the chat command's line, or a number line that is not a number is reported
// to the caller and the sysop (the sysop also reads which line), and after a
// key the door halts with exit status 78 (door/exit_status.h), before the
// page is counted or logged.
void read_page_settings();
