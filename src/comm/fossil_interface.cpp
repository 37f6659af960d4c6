#include "comm/fossil_interface.h"

#include "platform/pc/fossil_codes.h"
#include "platform/pc/pc.h"

namespace {

// DX of every call: the FOSSIL's port number, COM1 being 0.
std::uint16_t fossil_port = 0;

// The speeds that get a code of their own; any other (38400 and 600
// included) is sent as 19200.
constexpr std::uint16_t kCodedSpeeds[] = {300, 1200, 2400, 4800, 9600};

// A line faster than a word holds (57600 still fits) is past every speed
// function 00h can name: it gets the fastest code, the one FOSSIL drivers
// lock to the port's top speed.
constexpr std::uint32_t kWordSpeedLimit = 65535;
constexpr int fastest_speed_code() {
  int fastest = 0;
  for (int code = 1; code < 8; ++code)
    if (kFossilSpeeds[code] > kFossilSpeeds[fastest]) fastest = code;
  return fastest;
}

Regs call(std::uint8_t function, std::uint8_t al = 0) {
  Regs r;
  r.set_ah(function);
  r.set_al(al);
  r.dx = fossil_port;
  pc().fossil->int14(r);
  return r;
}

}  // namespace

void fossil_use_port(std::uint16_t port) { fossil_port = port; }

std::uint8_t fossil_speed_code(std::uint32_t baud) {
  int code = baud > kWordSpeedLimit ? fastest_speed_code() : fossil_speed_index(19200);
  for (std::uint16_t coded : kCodedSpeeds)
    if (baud == coded) code = fossil_speed_index(baud);
  return static_cast<std::uint8_t>(code << kFossilSpeedShift | kFossilWord8N1);
}

void fossil_set_speed(std::uint32_t baud) { call(kFossilSetSpeed, fossil_speed_code(baud)); }

void fossil_transmit(std::uint8_t ch) { call(kFossilTransmit, ch); }

bool fossil_data_ready() { return (call(kFossilStatus).ax & kFossilDataReady) != 0; }

bool fossil_carrier() { return (call(kFossilStatus).ax & kFossilCarrier) != 0; }

bool fossil_read(std::uint8_t& ch) {
  ch = 0;
  if (!fossil_data_ready()) return false;
  ch = call(kFossilReceive).al();
  return true;
}

bool fossil_open() {
  Regs r;
  r.set_ah(kFossilInit);
  r.bx = 0;
  r.dx = fossil_port;
  pc().fossil->int14(r);
  return r.ax == kFossilSignature;
}

void fossil_close() { call(kFossilDeinit); }

void fossil_drain() { call(kFossilFlush); }
