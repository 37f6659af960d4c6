// The FOSSIL driver over the host's lines: interrupt 14h for COM1..COM4
// (DX 0..3), each port the HostLine its TINDREL_COMn names.
//
// Init (04h) opens the port's line and answers with the signature 1954h; a
// line that is not there gets no signature, as a port the driver does not
// drive. Status (03h) gives data ready in AH bit 0 (and the transmitter
// empty bits 5 and 6, always set: writes wait until the byte is taken) and
// carrier detect in AL bit 7 (bit 3 is always set, as drivers report it).
// Transmit (01h) returns once the byte is taken; flush (08h) drains.
#pragma once

#include "platform/host/host_line.h"
#include "platform/pc/pc.h"

class LineFossil : public Fossil {
 public:
  void int14(Regs& regs) override;

 private:
  HostLine lines_[4];
  bool active_[4] = {};
};
