/*
 * Each setter writes the door's record first and the console only when local colour is on; the
 * save and restore pair works on the record alone.
 */
#include "door/local_colour.h"

#include "door/door_context.h"
#include "platform/pc/console.h"
#include "platform/pc/text_screen.h"

void set_local_fore(std::uint16_t n) {
  door.local_fore = n;
  if (door.local_colour) console().set_foreground(n);
}

void set_local_back(std::uint16_t n) {
  door.local_back = n;
  if (door.local_colour) console().set_background(n);
}

LocalColours local_colours() { return {door.local_fore, door.local_back}; }

void remember_local_colours(LocalColours colours) {
  door.local_fore = colours.fore;
  door.local_back = colours.back;
}
