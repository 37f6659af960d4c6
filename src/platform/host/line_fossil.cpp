#include "platform/host/line_fossil.h"

#include "platform/host/host_io.h"
#include "platform/pc/fossil_codes.h"

void LineFossil::int14(Regs& r) {
  if (r.dx > 3) return;  // not a port this driver serves
  HostLine& line = lines_[r.dx];
  bool& active = active_[r.dx];
  switch (r.ah()) {
    case kFossilSetSpeed:
      if (active) line.set_speed(kFossilSpeeds[r.al() >> kFossilSpeedShift]);
      r.ax = fossil_line_status(false, false);
      break;
    case kFossilTransmit:
      if (active) line.write_byte(r.al());
      r.ax = fossil_line_status(false, active && line.carrier_seen());
      break;
    case kFossilReceive: {
      int b = -1;
      while (active && (b = line.read_byte()) < 0 && line.carrier())
        host_wait_input(-1, true, 10'000'000);
      r.ax = b < 0 ? kFossilTimedOut : static_cast<std::uint16_t>(b);
      break;
    }
    case kFossilStatus: {
      // Data first: a last byte read ahead from a gone peer still counts as carrier.
      bool ready = active && line.data_ready();
      bool dcd = active && line.carrier();
      r.ax = fossil_line_status(ready, dcd);
      break;
    }
    case kFossilInit:
      if (line.open(r.dx + 1)) {
        active = true;
        r.ax = kFossilSignature;
        r.bx = kFossilHighestFunction;
      }
      break;
    case kFossilDeinit:  // the line is let go, the caller stays on it
      if (active) line.close();
      active = false;
      break;
    case kFossilFlush:
      if (active) line.drain();
      break;
    default: break;
  }
}
