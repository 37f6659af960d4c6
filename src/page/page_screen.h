// The page itself: the chat reason, the paging screen on both sides, the
// sound player, the sysop's moment to break in, and ext_chat.bat for the BBS.
#pragma once

#include <string_view>

#include "platform/pc/text.h"

// The input bar the reason is typed on: ':' and this many full blocks. The
// rule over the sysop's summary is a line of this many horizontal strokes.
constexpr int kBarBlocks = 61;
constexpr int kRuleLength = 54;

// The reason as typed, made printable once it is in (door/door_text.h).
extern Text chat_reason;

// A sound index from 1 to 9, drawn afresh from the clock.
int draw_sound_index();
// The sound file named for an index; empty beyond the ones configured.
std::string_view sound_file_for(int index);

// The paging screen up to the reason typed. Once it is in, ext_chat.bat
// holds the no-chat line: a call that ends after this point has paged.
void read_chat_reason();
// The rest of the page: the sysop's summary, the paging message, the sound,
// the break-in wait (the chat command replaces the no-chat line when the
// sysop answers) and, unanswered, the caller's last key. True when the
// sysop broke in.
bool page_the_sysop();
