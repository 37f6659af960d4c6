#include "comm/port.h"

#include "comm/fossil_interface.h"
#include "comm/uart.h"
#include "platform/pc/pc.h"

PortLayerState port_layer{PortDriver::Internal, 1, false, 2048, 256};

void port_layer_startup() { port_layer = {PortDriver::Internal, 1, false, 2048, 256}; }

void use_fossil_driver() { port_layer.port_driver = PortDriver::Fossil; }

void use_internal_driver() { port_layer.port_driver = PortDriver::Internal; }

namespace {
bool fossil() { return port_layer.port_driver == PortDriver::Fossil; }
std::uint8_t uart() { return static_cast<std::uint8_t>(port_layer.port_number); }
}  // namespace

void open_port(std::uint16_t port) {
  port_layer.port_number = port;
  if (fossil()) {
    fossil_close();
    fossil_use_port(static_cast<std::uint16_t>(port - 1));
    port_layer.port_open_ok = fossil_open();
  } else {
    uart_close_all();
    port_layer.port_open_ok =
        uart_open(uart(), port_layer.rx_buffer_size, port_layer.tx_buffer_size);
  }
}

void set_line_speed(std::uint32_t baud) {
  if (fossil())
    fossil_set_speed(baud);
  else
    uart_set_line(uart(), baud, 8, 'N', 1);
}

void send_byte(std::uint8_t ch) {
  if (fossil())
    fossil_transmit(ch);
  else
    uart_write(uart(), ch);
}

void receive_byte(std::uint8_t& ch) {
  if (fossil())
    fossil_read(ch);
  else
    ch = uart_read(uart());
}

bool input_waiting() {
  if (fossil()) return fossil_data_ready();
  // A byte that reached the UART's line since the last register access is
  // taken by its interrupt, which a PC would have served by now: the
  // interrupt flag set again lets it in.
  enable_interrupts();
  // A port that did not open has nothing waiting (its free space reads 0).
  return uart_is_open(uart()) && uart_rx_free(uart()) != port_layer.rx_buffer_size;
}

bool has_carrier() {
  if (fossil()) return fossil_carrier();
  return uart_carrier(uart());
}

void drain_output() {
  if (fossil())
    fossil_drain();
  else
    uart_drain(uart());
}

void close_port() {
  if (fossil())
    fossil_close();
  else
    uart_close_all();
}

bool port_speaks_telnet() {
  return port_layer.port_open_ok && pc().process->line_speaks_telnet(port_layer.port_number);
}

bool port_line_refusal(Text& why) {
  return pc().process->line_refusal(port_layer.port_number, why);
}

bool port_line_failure(Text& why) {
  return pc().process->line_failure(port_layer.port_number, why);
}
