#include "comm/fossil_interface.h"

#include "platform/pc/pc.h"

std::uint16_t fossil_port = 0;

namespace {

Regs call(std::uint8_t function, std::uint8_t al = 0) {
  Regs r;
  r.set_ah(function);
  r.set_al(al);
  r.dx = fossil_port;
  pc().fossil->int14(r);
  return r;
}

}  // namespace

std::uint8_t fossil_speed_code(std::uint16_t baud) {
  switch (baud) {
    case 300: return 0x43;
    case 1200: return 0x83;
    case 2400: return 0xA3;
    case 4800: return 0xC3;
    case 9600: return 0xE3;
    default: return 0x03;  // 19200, and the code any other speed gets
  }
}

void fossil_set_speed(std::uint16_t baud) { call(0x00, fossil_speed_code(baud)); }

void fossil_transmit(std::uint8_t ch) { call(0x01, ch); }

bool fossil_data_ready() { return (call(0x03).ah() & 0x01) != 0; }

bool fossil_carrier() { return (call(0x03).al() & 0x80) != 0; }

bool fossil_read(std::uint8_t& ch) {
  ch = 0;
  if (!fossil_data_ready()) return false;
  ch = call(0x02).al();
  return true;
}

bool fossil_open() {
  Regs r;
  r.set_ah(0x04);
  r.bx = 0;
  r.dx = fossil_port;
  pc().fossil->int14(r);
  return r.ax == 0x1954;
}

void fossil_close() { call(0x05); }

void fossil_drain() { call(0x08); }
