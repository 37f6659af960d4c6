// The FOSSIL calls the port layer makes: interrupt 14h, DX = the FOSSIL port.
#pragma once

#include <cstdint>

// The port the later calls name in DX: the FOSSIL's number, COM1 being 0.
void fossil_use_port(std::uint16_t port);

void fossil_set_speed(std::uint32_t baud);
void fossil_transmit(std::uint8_t ch);
bool fossil_read(std::uint8_t& ch);
bool fossil_data_ready();
bool fossil_carrier();
bool fossil_open();
void fossil_close();
void fossil_drain();

// The speed code of function 00h, 8N1 included.
std::uint8_t fossil_speed_code(std::uint32_t baud);
