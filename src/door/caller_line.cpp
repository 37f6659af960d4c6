#include "door/caller_line.h"

#include "comm/port.h"
#include "door/door_context.h"
#include "door/exit_status.h"
#include "platform/pc/console.h"
#include "platform/pc/dos_file.h"
#include "platform/pc/pc.h"
#include "platform/pc/runtime.h"

namespace {

constexpr std::string_view kCarrierDropped = "Carrier Dropped, returning to BBS.";

void show_carrier_dropped() {
  con_write_line("");
  con_write_line(kCarrierDropped);
}

[[noreturn]] void stop_without_line(const Text& message) {
  note_stop_message(message);
  halt(kExitNoCallerLine);
}

// What the sysop does about a line the door cannot have.
CountedText<64> line_remedy(std::uint16_t port) {
  CountedText<64> t = "; set TINDREL_COM";
  t += int_text(port);
  t += " to the caller's line";
  return t;
}

// The host's reason for refusing the port's line, and what to do.
bool refusal_message(std::uint16_t port, Text& message) {
  if (!port_line_refusal(message)) return false;
  message += line_remedy(port);
  return true;
}

// A caller who hangs up while the door waits for a file's lock ends the
// call there, as in the key wait.
void end_call_if_caller_gone() {
  if (!has_carrier()) end_call_without_carrier();
}

}  // namespace

Text no_line_message(std::uint16_t port) {
  Text why;
  if (refusal_message(port, why)) return why;
  Text setting = "TINDREL_COM";
  setting += int_text(port);
  CountedText<64> remedy = line_remedy(port);
  Text message = "Fossil was not initialized properly: COM";
  message += int_text(port);
  message += "'s line cannot be opened (";
  message += setting;
  Text value;
  bool failed = port_line_failure(why);
  if (pc().process->get_env(setting, value)) {
    // A value too long to leave room for the reason is cut short: the
    // reason is what the sysop needs most.
    std::size_t room =
        Text::capacity - message.size() - 1 - 1 - (failed ? 2 + why.size() : 0) - remedy.size();
    message += "=";
    if (value.size() > room && room > 3) {
      message += value.view().substr(0, room - 3);
      message += "...";
    } else {
      message += value;
    }
  } else {
    message += " unset";
  }
  message += ")";
  if (failed) {
    message += ": ";
    message += why;
  }
  message += remedy;
  return message;
}

void open_caller_line() {
  if (door.use_fossil)
    use_fossil_driver();
  else
    use_internal_driver();
  open_port(door.com_port);
  set_line_speed(door.baud_rate);
  door.port_close_at_exit = 1;
  set_file_wait_check(end_call_if_caller_gone);
  if (door.use_fossil) {
    if (port_layer.port_open_ok) return;
    con_write_line("");
    con_write_line("Fossil was not initialized properly! You should change to INTERNAL");
    con_write_line("communications routines.");
    pc().clock->pause_ms(1000);
    stop_without_line(no_line_message(door.com_port));
  }
  if (has_carrier()) return;
  Text why;
  if (refusal_message(door.com_port, why)) {
    con_write_line("");
    con_write_line(why);
    stop_without_line(why);
  }
  end_call_without_carrier();
}

void end_call_without_carrier() {
  // A FOSSIL driver that never took the line is the set-up's fault, not the
  // caller's: the door had no call to serve.
  if (port_layer.port_driver == PortDriver::Fossil && !port_layer.port_open_ok) {
    show_carrier_dropped();
    stop_without_line(no_line_message(port_layer.port_number));
  }
  end_call_caller_gone();
}

void end_call_caller_gone() {
  show_carrier_dropped();
  note_stop_message(kCarrierDropped);
  halt(kExitDone);
}
