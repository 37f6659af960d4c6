/*
 * Holds the machine behind pc(); install_pc must come first.
 */
#include "platform/pc/pc.h"

namespace {
Pc* current = nullptr;
}

Pc& pc() { return *current; }

void install_pc(Pc* machine) { current = machine; }
