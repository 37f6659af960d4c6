// Input and the call watchdog: the one place where the door waits for a key.
#pragma once

#include <cstdint>

#include "platform/pc/text.h"

// The sysop's extended keys in a wait go to this hook first (the hot-key
// table installs it); it clears the scan code when it took the key.
using ExtendedKeyHook = void (*)(std::uint8_t& scan);
void set_extended_key_hook(ExtendedKeyHook hook);

// True (and the character) when the caller's port has a character waiting.
bool take_port_char(std::uint8_t& ch);
// A key from the caller or the local keyboard is waiting; takes nothing.
bool door_key_waiting();
// Waits for a key from either side, watching carrier, hot keys, the sysop's
// time keys and the status line meanwhile. Never returns 0.
std::uint8_t wait_key();
// The key every part reads: arrow sequences translated, Ctrl-A and Ctrl-N
// dropped, 20 ms after every key; each byte of a caller's escape sequence
// may take up to 20 ms after the one before (300 ms when the line speaks
// telnet), no longer than it takes to come. Never returns 0 or 1.
std::uint8_t door_read_key();

// Unless the call is local, a lost carrier ends the call: the first duty of
// every wait, the key wait's and the door's own.
void check_carrier();
// Waits until the local keyboard has a key, which it leaves to be read,
// while a caller's hang-up ends the call: for the sysop's own screens.
void await_local_key();

// How long each byte of the terminal's answer to the character-set
// question may take to follow the one before, once the answer has begun:
// a round trip on the slowest links.
constexpr unsigned kLateAnswerMs = 2500;
// The terminal's answer to the character-set question did not come in
// time: for a few seconds from now, the caller's first ESC may be that
// answer's, and each of its bytes waits kLateAnswerMs for the next, so a
// late one is dropped whole.
void await_late_answer();

// "<More>" for the caller until a key is read; the door's page pause.
void more_prompt();
