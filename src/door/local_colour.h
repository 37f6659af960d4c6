// The colours of the local console alone: the caller's terminal keeps its
// own. The door's record keeps what is set, so a screen that is put aside and
// back (help, status line) can return to it.
#pragma once

#include <cstdint>

// Colour numbers 0-15; 128 added to a foreground blinks. Nothing changes on
// the screen while local colour is off, but the record follows.
void set_local_fore(std::uint16_t colour);
void set_local_back(std::uint16_t colour);

// The colours the record keeps, and the same put back in the record alone:
// for a screen put aside, whose attribute comes back with its cells.
struct LocalColours {
  std::uint16_t fore, back;
};
LocalColours local_colours();
void remember_local_colours(LocalColours colours);
