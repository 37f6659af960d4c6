// The host's lines behind the emulated UARTs: COMn's line side is the
// HostLine that TINDREL_COMn names.
//
// A line is opened the first time the UART needs it (when the program first
// touches that UART's registers) and only tried once, so a line that is not
// there (or a TCP peer that refuses) costs nothing afterwards; it is kept for
// the run, so the carrier can be read before the driver opens the port, and
// closing the driver's port (which leaves DTR raised) keeps the caller. A line
// that cannot be opened is a UART with no cable.
#pragma once

struct IoPorts;

// Puts COM1..COM4's host lines behind the machine's four UARTs.
void attach_host_lines(IoPorts& machine);
// Lets every line go (what was lent goes back as it came), at the door's
// end; a UART that is used again tries its line afresh.
void release_host_lines();
