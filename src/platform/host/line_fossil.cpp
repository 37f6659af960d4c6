#include "platform/host/line_fossil.h"

#include "platform/host/host_io.h"

void LineFossil::int14(Regs& r) {
  if (r.dx > 3) return;  // not a port this driver serves
  HostLine& line = lines_[r.dx];
  bool& active = active_[r.dx];
  switch (r.ah()) {
    case 0x00:  // set speed: bits 7-5 of AL
      if (active) {
        static const unsigned long kBaud[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
        line.set_speed(kBaud[r.al() >> 5]);
      }
      r.ax = 0x6008;
      break;
    case 0x01:  // transmit with wait
      if (active) line.write_byte(r.al());
      r.ax = static_cast<std::uint16_t>(0x6000 | (active && line.carrier() ? 0x80 : 0) | 0x08);
      break;
    case 0x02: {  // receive with wait
      int b = -1;
      while (active && (b = line.read_byte()) < 0 && line.carrier())
        host_wait_input(-1, true, 10'000'000);
      r.ax = b < 0 ? 0x8000 : static_cast<std::uint16_t>(b);
      break;
    }
    case 0x03: {  // status
      bool ready = active && line.data_ready();
      bool dcd = active && line.carrier();
      r.ax = static_cast<std::uint16_t>(0x6000 | (ready ? 0x0100 : 0) | (dcd ? 0x80 : 0) | 0x08);
      break;
    }
    case 0x04:  // initialise
      if (line.open(r.dx + 1)) {
        active = true;
        r.ax = 0x1954;
        r.bx = 0x1B;  // highest function served by FOSSIL revision 5
      }
      break;
    case 0x05:  // de-initialise: the line is let go, the caller stays on it
      if (active) line.close();
      active = false;
      break;
    case 0x08:  // flush output
      if (active) line.drain();
      break;
    default:
      break;
  }
}
