#include "platform/host/host_uart_lines.h"

#include "platform/host/host_io.h"
#include "platform/host/host_line.h"
#include "platform/pc/io_ports.h"

namespace {

// A flood is taken in batches of about this many character times, fewer
// than the 8250's receive burst holds, so a batch loses no byte's time;
// never shorter than a millisecond, and never so long that a key typed
// waits past a few milliseconds.
constexpr std::uint64_t kBatchChars = 12;
constexpr std::uint64_t kShortestBatchNs = 1'000'000;
constexpr std::uint64_t kLongestBatchNs = 5'000'000;
// A character's time on the line, start and stop bits with eight data bits.
constexpr std::uint64_t kBitsPerChar = 10;

class HostUartLine : public UartLine {
 public:
  // Not explicit: the table below is written as a list of port numbers.
  HostUartLine(int port) : port_(port) {}
  // The 8250 model looks at its line on every register access; the bytes
  // and the hang-up of the caller come in through the host's waits (which
  // the door's key tests pass through), so these ask the system nothing
  // more, except a serial port's DCD, which the line samples at most four
  // times a second, and the clock while a received byte waits for its
  // character time.
  //
  // The driver's wait loops (a full transmit ring, the drain) call the
  // model's idle hook on every pass, and it needs nothing here: THR goes
  // onto the line at the model's next step, so every pass moves a byte, and
  // a caller who stops reading makes the line's own write sleep in poll
  // until the caller takes more.
  bool carrier() override { return line().carrier_taken(); }
  bool data_ready() override { return line().data_taken(); }
  int read_byte() override { return line().read_byte(); }
  void write_byte(std::uint8_t ch) override { line().write_byte(ch); }
  void set_speed(unsigned long baud) override {
    char_ns_ = baud != 0 ? kBitsPerChar * 1'000'000'000ull / baud : 0;
    line().set_speed(baud);
  }
  // The clock a faked time of day leaves alone: the line's pace is real.
  // It is the time the door last woke, which the 8250 asks on every
  // register access: a byte is due when the door looks after its time,
  // never sooner, and the looks cost no system call.
  std::uint64_t now_ns() override { return host_woke_ns(); }
  // A flood is taken in batches: the door wakes no sooner than a batch
  // after it last woke, and takes every byte due by then (a late look's
  // burst), so no byte comes before its time and the door does not wake
  // for each one. A byte after a quiet spell is due at once.
  void hold_until(std::uint64_t due_ns) override {
    std::uint64_t batch_ns = kBatchChars * char_ns_;
    if (batch_ns < kShortestBatchNs) batch_ns = kShortestBatchNs;
    if (batch_ns > kLongestBatchNs) batch_ns = kLongestBatchNs;
    std::uint64_t batch_end = host_woke_ns() + batch_ns;
    host_wake_lines_by(due_ns > batch_end ? due_ns : batch_end);
  }
  // The line let go, tried afresh when the UART needs it again.
  void release() {
    line_.close();
    tried_ = false;
  }

 private:
  HostLine& line() {
    if (!tried_) {
      tried_ = true;
      line_.open(port_);
    }
    return line_;
  }
  int port_;
  std::uint64_t char_ns_ = 0;  // 0 until the UART's divisor sets a speed
  bool tried_ = false;
  HostLine line_;
};

HostUartLine host_lines[UART_PORT_COUNT] = {1, 2, 3, 4};

}  // namespace

void attach_host_lines(IoPorts& machine) {
  for (int port = 1; port <= UART_PORT_COUNT; ++port)
    attach_line(machine, port, &host_lines[port - 1]);
}

void release_host_lines() {
  for (HostUartLine& line : host_lines) line.release();
}
