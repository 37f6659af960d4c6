// The port layer: one front for the two serial drivers.
//
// It remembers the chosen driver and port and forwards every call; no other
// part of the door calls a driver directly. None of the calls report errors:
// the only reported failure is a FOSSIL open, left in port_open_ok for the
// door start-up's warning.
#pragma once

#include <cstdint>

#include "platform/pc/text.h"

enum class PortDriver : std::uint8_t { Fossil = 0, Internal = 1 };

struct PortLayerState {
  PortDriver port_driver;
  std::uint16_t port_number;
  bool port_open_ok;
  std::uint16_t rx_buffer_size;
  std::uint16_t tx_buffer_size;
};

extern PortLayerState port_layer;

// Unit start-up: internal driver, port 1, rings of 2048 and 256 bytes.
void port_layer_startup();

void use_fossil_driver();
void use_internal_driver();
void open_port(std::uint16_t port);
void set_line_speed(std::uint32_t baud);
void send_byte(std::uint8_t ch);      // waits rather than drop the byte
void receive_byte(std::uint8_t& ch);  // 0 when nothing is waiting
bool input_waiting();
bool has_carrier();
void drain_output();
void close_port();
// True when the chosen port's line speaks telnet: a caller's key may then
// come in pieces some way apart.
bool port_speaks_telnet();
// Why the host refused the chosen port's line at the open (the kernel's
// console, say); false when it did not.
bool port_line_refusal(Text& why);
// Why the chosen port's line could not be opened ("No such file or
// directory"); false when it was, or when the host does not say.
bool port_line_failure(Text& why);
