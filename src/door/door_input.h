// Input and the call watchdog: the one place where the door waits for a key.
#pragma once

#include <cstdint>

// True (and the character) when the caller's port has a character waiting.
bool take_port_char(std::uint8_t& ch);
// A key from the caller or the local keyboard is waiting; takes nothing.
bool door_key_waiting();
// Waits for a key from either side, watching carrier, hot keys, the sysop's
// time keys and the status line meanwhile. Never returns 0.
std::uint8_t wait_key();
// The key every part reads: arrow sequences translated, Ctrl-A and Ctrl-N
// dropped, 20 ms after every key. Never returns 0 or 1.
std::uint8_t door_read_key();
