#include "door/door_context.h"

#include "door/door_text.h"

DoorContext door;

Text sysop_full_name() {
  Text name = door.sysop_first_name;
  name += ' ';
  name += door.sysop_last_name;
  return name;
}

void apply_caller_rules() {
  door.user_first_name = upper_copy(door.user_first_name);
  door.user_last_name = upper_copy(door.user_last_name);
  if (door.node_number == 0) door.node_number = 1;
  door.ansi_colour = door.graphics_level >= 3 ? 1 : 0;

  // The time is signed, the cap unsigned: a negative time is never raised,
  // and a cap above 32767 never cuts.
  if (static_cast<std::int32_t>(door.time_limit_minutes) >
      static_cast<std::int32_t>(door.max_time_minutes))
    door.time_limit_minutes = static_cast<std::int16_t>(door.max_time_minutes);
}

LocalLook::LocalLook()
    : local_mode_(door.local_mode), status_line_enabled_(door.status_line_enabled) {
  door.local_mode = 1;
  door.status_line_enabled = 0;
}

LocalLook::~LocalLook() {
  door.local_mode = local_mode_;
  door.status_line_enabled = status_line_enabled_;
}
