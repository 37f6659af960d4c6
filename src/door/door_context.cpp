/*
 * Holds the one call record and joins the sysop's two name fields for display.
 */
#include "door/door_context.h"

DoorContext door;

Text sysop_full_name() {
  Text name = door.sysop_first_name;
  name += ' ';
  name += door.sysop_last_name;
  return name;
}
