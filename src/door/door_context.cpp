#include "door/door_context.h"

DoorContext door;
