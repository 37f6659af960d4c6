// The system journal, reached as syslog(3) reaches it: one datagram a
// record on the local syslog socket, /dev/log, where systemd-journald,
// rsyslog or any syslog daemon listens. TINDREL_SYSLOG_SOCKET names another
// socket (a chroot's, a test's receiver).
//
// A record is RFC 3164 as the C library writes it to the local socket:
// "<PRI>Mmm dd hh:mm:ss tindrel[PID]: TEXT", facility user, the time local.
// The text, code page 437 from the door, goes out as UTF-8; a control byte
// goes out as its glyph, so a record is always one line. Nothing is
// allocated, and a journal that is not there or does not take the record at
// once costs the door nothing: the record is dropped.
#pragma once

#include <span>
#include <string_view>

#include "platform/pc/pc.h"

// priority is syslog's severity, 0 (emergency) to 7 (debug).
void host_syslog(int priority, std::span<const JournalPart> parts);
