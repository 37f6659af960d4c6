// The door's exit procedure: let go of the port, give the console back.
#pragma once

void door_exit_procedure();
