// The internal UART driver's operations, as the port layer calls them.
//
// This build has no UART model behind the driver yet: every port reads as
// absent, so an open fails, nothing is sent or received, and no carrier is
// seen, which is what the door does on a PC without that UART.
#pragma once

#include <cstdint>

void uart_startup();
bool uart_open(std::uint8_t port, std::uint16_t rx_size, std::uint16_t tx_size);
void uart_close(std::uint8_t port);
void uart_close_all();
bool uart_is_open(std::uint8_t port);
void uart_set_line(std::uint8_t port, std::uint32_t baud, std::uint8_t data_bits, char parity,
                   std::uint8_t stop_bits);
std::uint16_t uart_rx_free(std::uint8_t port);
void uart_drain(std::uint8_t port);
bool uart_carrier(std::uint8_t port);
std::uint8_t uart_read(std::uint8_t port);
void uart_write(std::uint8_t port, std::uint8_t ch);
