// The page itself: the chat reason, the paging screen on both sides, the
// sound player, the sysop's moment to break in, and ext_chat.bat for the BBS.
#pragma once

#include <string_view>

#include "platform/pc/text.h"

// The input bar the reason is typed on: ':' and this many full blocks. The
// rule over the sysop's summary is a line of this many horizontal strokes.
constexpr int kBarBlocks = 61;
constexpr int kRuleLength = 54;

extern Text chat_reason;
extern bool sysop_answered;

// A sound index from 1 to 9, drawn afresh from the clock.
int draw_sound_index();
// The sound file named for an index; empty beyond the ones configured.
std::string_view sound_file_for(int index);

void run_page_screen();
