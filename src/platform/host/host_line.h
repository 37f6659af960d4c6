// A caller's line on the host: what one COM port is.
//
// Principles of operation:
// - TINDREL_COMn names the line of COMn; the kinds of line, how each is
//   opened and what TINDREL_TELNET=auto means on it are the rows of
//   line_kinds.h. The descriptors a BBS lends, and the tty settings that go
//   back with them, are lent_descriptors.h's.
// - Serial ttys run raw, 8N1, with HUPCL cleared, so closing the port never
//   hangs up the caller; their carrier is DCD. Every other line has carrier
//   while its peer is there: end of file, a hang-up or a failed write is
//   carrier loss, and it stays lost. A hang-up is known while the caller's
//   bytes are still unread (POLLRDHUP on a socket, POLLHUP on a pty or a
//   pipe): it is carrier loss at once, and what the gone caller left unread
//   is dropped.
// - Bytes for the caller are collected in a transmit buffer and written in
//   one call when it is full and whenever the door stops to wait (a key
//   test, a pause, a drain, a program launch, the exit): see
//   host_flush_lines(). A full output queue is waited out in poll with the
//   carrier watched, so a caller who stops reading never makes the door
//   spin, and a line that is gone is carrier loss, seen at the next wait.
// - Received bytes are read ahead into a small ring, so testing for data
//   never consumes a byte and never blocks. While the ring is full the
//   waits watch the line for its hang-up alone; a ring that stays full for
//   half a second without turning over overruns: the line is read on and
//   what does not fit is dropped, as a UART's overrun drops it, until the
//   door has caught up. So a caller who sends faster than the door takes
//   keys never stops whatever relays the caller's bytes from passing on
//   the hang-up, and a flood the door takes as it comes loses nothing.
// - A line speaks telnet (telnet.h) as its kind says under
//   TINDREL_TELNET=auto; on|off|server, read at the open, can say
//   otherwise. server is on for any line, and the door offers its echo and
//   character mode at the first open, as the server that answered the
//   connection. On a telnet line the door's reads and writes see only data;
//   the answers to negotiation go out here.
// - What the BBS lent (stdio, fd:N) is the BBS's again when the door lets
//   go, as it came: the door never changes the file status flags of a lent
//   descriptor, which the BBS shares (a socket is read and written with
//   MSG_DONTWAIT; a tty, pty or pipe is read only after poll says readable
//   and written only after poll says writable, in blocks no larger than the
//   transmit buffer). A lent tty runs raw while the door has it, and its
//   settings go back at close, at the process's end (a halt, a runtime
//   error) and on the signal paths (host_signal.h's emergency restore).
// - Failure meanings: open() false means the line is not there (the port has
//   no driver behind it), and host_line_failure() says why; after that
//   every call is harmless.
#pragma once

#include <cstddef>
#include <cstdint>

#include <termios.h>

#include "platform/host/lent_descriptors.h"
#include "platform/host/line_kinds.h"
#include "platform/host/telnet.h"

// The same questions of the line that last opened COM port 1-4, for those
// who know the port and not its line: whether it speaks telnet, why it was
// refused, why it could not be opened. False when no line opened it.
bool host_line_speaks_telnet(int port);
bool host_line_refusal(int port, char* why, std::size_t cap);
bool host_line_failure(int port, char* why, std::size_t cap);

class HostLine {
 public:
  HostLine() = default;
  HostLine(const HostLine&) = delete;
  HostLine& operator=(const HostLine&) = delete;
  ~HostLine();

  // Opens COM port 1-4 as TINDREL_COMn says. True when the line is there.
  bool open(int port);
  // Gives the line back; a serial tty keeps its modem lines raised, and an
  // inherited descriptor (stdio, fd:N) stays open for the next open.
  void close();
  bool is_open() const { return in_fd_ >= 0; }
  // True while the line is open and speaks telnet.
  bool speaks_telnet() const { return is_open() && telnet_; }
  // Why the last open was refused ("COM1's line /dev/ttyS0 is the kernel's
  // console"), or could not open at all ("No such file or directory",
  // "nothing listening"); empty when it was not.
  const char* refusal() const { return refusal_; }
  const char* failure() const { return failure_; }

  bool carrier();
  // The carrier as last seen (at the last flush or carrier test), without
  // asking the line again: what a transmit reports. A line that never opened
  // has none.
  bool carrier_seen() const { return is_open() && (has_dcd_ ? dcd_seen_ : !peer_gone_); }
  bool data_ready();
  // What the host's waits have already brought in, without asking the line:
  // for a model that looks at its line on every register access.
  bool data_taken() const { return count_ > 0; }
  // The carrier for a model that looks at its line on every register
  // access: a serial port's DCD asked afresh, any other line as last seen.
  bool carrier_taken() { return has_dcd_ ? carrier() : carrier_seen(); }
  // The next received byte; -1 when none is waiting.
  int read_byte();
  // Appends to the transmit buffer; a full buffer is flushed.
  void write_byte(std::uint8_t ch);
  // Writes what the transmit buffer holds; a line that is gone loses it.
  void flush();
  // Returns when everything written has left (a tty's output queue drained).
  void drain();
  void set_speed(unsigned long baud);

 private:
  bool refuse_console(int port);
  long read_some(std::uint8_t* bytes, std::size_t n);
  long write_some(const std::uint8_t* bytes, std::size_t n);
  void fill();  // reads what is waiting into the ring, without blocking
  void put(const std::uint8_t* bytes, std::size_t n);    // to the receive ring
  void queue(const std::uint8_t* bytes, std::size_t n);  // to the transmit buffer
  void queue_owed_nul();
  void finish_caller_enter();
  void lose_carrier();
  enum class Watch : std::uint8_t { None, HangUp, Data };
  void watch(Watch what);
  bool overrun_due();
  bool wait_writable();
  static void on_ready(void* line, bool hung_up);
  static void on_flush(void* line) { static_cast<HostLine*>(line)->flush(); }
  static bool on_carrier_check(void* line) { return static_cast<HostLine*>(line)->carrier(); }

  int port_ = 0;  // the COM port opened, 1-4
  int in_fd_ = -1;
  int out_fd_ = -1;
  bool in_socket_ = false, out_socket_ = false;
  bool is_tty_ = false;
  bool has_dcd_ = false;   // a real serial port: carrier from the modem line
  bool owns_fds_ = false;  // opened here, closed here
  bool peer_gone_ = false;
  Watch watched_ = Watch::None;
  bool dcd_seen_ = true;             // a serial port's DCD at the last look
  std::uint64_t dcd_looked_ns_ = 0;  // when that was (host_monotonic_ns), 0: never
  bool telnet_ = false;
  TelnetFilter telnet_filter_;
  int filter_fd_ = -1;  // the lent descriptor the filter's state belongs to
  termios saved_termios_{};
  int restore_slot_ = -1;  // the signal paths' copy of saved_termios_
  char refusal_[300] = {};
  char failure_[128] = {};
  std::uint8_t ring_[512];
  // The most reads one fill makes: 32 KB, a flood's helping.
  static constexpr int kReadsPerFill = 64;
  // How long the ring may stay full without turning over before it overruns.
  static constexpr std::uint64_t kOverrunNs = 500'000'000;
  std::uint64_t full_since_ns_ = 0;  // when the ring filled; 0: it turned over since
  std::size_t taken_since_full_ = 0;
  bool overrun_ = false;  // the line is read on, what does not fit lost
  std::size_t head_ = 0, count_ = 0;
  // The size of a FOSSIL driver's usual transmit buffer: text for the
  // caller goes out in blocks of a screenful, one write each.
  static constexpr std::size_t kTransmitBuffer = 1024;
  std::uint8_t out_[kTransmitBuffer];
  std::size_t out_len_ = 0;
};
