// The caller's line: opened once at the start, and the door's last words
// when it cannot be had or its carrier is gone.
#pragma once

#include <cstdint>

#include "platform/pc/text.h"

// Opens the port of the call record's com_port with the driver it chose, at
// its speed, closed again by the exit procedure; from then on a caller who
// hangs up while the door waits for a file's lock ends the call there. A line that cannot be had
// ends the door here, before the page is counted or logged: with the FOSSIL
// driver after its warning, with the no-line message and its status; with
// the internal driver as a lost carrier, unless the host refused the line.
void open_caller_line();

// The last words of a door whose caller's line could not be had: the
// host's reason for refusing it, or the port, its host setting and why it
// could not be opened ("... COM2's line cannot be opened
// (TINDREL_COM2=/dev/ttyS1): No such file or directory"), then what to do
// ("; set TINDREL_COM2 to the caller's line").
Text no_line_message(std::uint16_t port);

// Ends the call whose carrier is gone: "Carrier Dropped, returning to BBS."
// on the console and exit status 0; a FOSSIL driver that never took the
// line ends with the no-line message and its status instead.
[[noreturn]] void end_call_without_carrier();
// The same for a line that the call had and that cannot be had again (the
// caller hung up while it was let go): a lost carrier, whatever the driver.
[[noreturn]] void end_call_caller_gone();
