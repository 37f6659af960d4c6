#include "comm/uart.h"

void uart_startup() {}
bool uart_open(std::uint8_t, std::uint16_t, std::uint16_t) { return false; }
void uart_close(std::uint8_t) {}
void uart_close_all() {}
bool uart_is_open(std::uint8_t) { return false; }
void uart_set_line(std::uint8_t, std::uint32_t, std::uint8_t, char, std::uint8_t) {}
std::uint16_t uart_rx_free(std::uint8_t) { return 0; }
void uart_drain(std::uint8_t) {}
bool uart_carrier(std::uint8_t) { return false; }
std::uint8_t uart_read(std::uint8_t) { return 0; }
void uart_write(std::uint8_t, std::uint8_t) {}
