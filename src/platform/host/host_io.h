// Waiting for input on the host: the sysop's console, the caller's lines,
// and the signals that end the door.
//
// Principles of operation:
// - All waiting is one ppoll over the console, every watched line and the
//   signal pipe: waiting never burns a CPU, and a byte from any of them (or a
//   signal) ends the wait at once.
// - A line registers its file descriptor with host_watch_input while it is
//   open and takes it back with host_unwatch_input when it closes. When the
//   descriptor is readable the wait calls the line's on_ready, which takes
//   the bytes into the line's own buffer: a byte wakes one wait, and bytes
//   the door has not read yet (during the break-in wait, say) do not make
//   every later wait return at once. A line whose buffer is full watches its
//   descriptor for a hang-up alone until it can take more or drops what
//   comes (an overrun); a line whose peer is gone takes its descriptor back
//   and notes it (host_note_line_lost).
// - A hang-up is input too: a socket's or a pty's carrier is watched by the
//   wait (end of file, POLLHUP, POLLRDHUP), never sampled. Until the door
//   stops to wait again (host_flush_lines), host_input_quiet tells a line
//   that the last wait saw nothing on it, so asking it afresh is not needed.
// - A serial port's DCD cannot be watched: a line registers a carrier check
//   with its descriptor, which the waits call at most four times a second
//   (and wake for, while they sleep); a carrier found gone ends the wait as
//   the line's input would.
// - Writes to a terminal or a line never drop a byte: partial writes are
//   continued and a full output queue is waited out.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>

// At most kMaxWatchedInputs descriptors; more are ignored.
constexpr int kMaxWatchedInputs = 8;
// What poll answers when the other end of a line has gone: a socket's peer
// shut down (POLLRDHUP), a pty's or a pipe's other end closed (POLLHUP), or
// the descriptor failed (POLLERR).
constexpr short kPollHungUp = POLLRDHUP | POLLHUP | POLLERR;
// hung_up: the wait saw the other end go (kPollHungUp).
using LineReadyHandler = void (*)(void* line, bool hung_up);
// False when the line's carrier is gone.
using LineCarrierCheck = bool (*)(void* line);
// Watches fd for its bytes and its hang-up, or (data false) for its hang-up
// alone; watching a watched fd again changes only what it is watched for.
void host_watch_input(int fd, LineReadyHandler on_ready, void* line,
                      LineCarrierCheck carrier_check = nullptr, bool data = true);
void host_unwatch_input(int fd);
// A line found its caller gone (a hang-up, a carrier lost). A wait that
// is not the door's key wait (a program's run) compares the count from
// before it to learn that the call has ended meanwhile.
void host_note_line_lost();
std::uint32_t host_lines_lost();
// True when the last wait watched fd and saw neither input nor a hang-up,
// and the door has not stopped to wait since.
bool host_input_quiet(int fd);
// How often a carrier check runs while the door waits.
constexpr std::int64_t kCarrierCheckNs = 250'000'000;

// A line's transmit buffer, flushed by host_flush_lines(): every wait (and
// the key reads, pauses, program launches and the exit, which the host
// layer passes through) sends what the door wrote before it sleeps.
using LineFlushHandler = void (*)(void* line);
void host_watch_output(void* line, LineFlushHandler flush);
void host_unwatch_output(void* line);
void host_flush_lines();

// A line holds a byte until host_monotonic_ns() reaches due_ns (a UART
// that receives at its line's pace): the next wait on the lines ends by
// then, as if the line had brought it. The earliest of several holds.
void host_wake_lines_by(std::uint64_t due_ns);

// What ended a wait; more than one may be set.
enum HostWaitResult : unsigned {
  kWaitTimedOut = 0,
  kWaitConsole = 1,  // the console has bytes (or hung up)
  kWaitLine = 2,     // a watched descriptor is readable (or hung up)
  kWaitSignal = 4,   // a signal arrived (see host_signal.h)
};

// Flushes the lines, then waits up to timeout_ns (negative: without limit)
// for input on the console (console_fd, -1 for none; while a program has
// the console, the descriptor that tells its end), a signal and, with
// lines, the watched lines.
unsigned host_wait_input(int console_fd, bool lines, std::int64_t timeout_ns);

// host_monotonic_ns() as the last wait that could sleep ended (a look
// without a wait leaves it): a clock for what only moves while the door
// waits (a modelled UART's received bytes, each taken when the door next
// looks after its time), read without asking the system.
std::uint64_t host_woke_ns();

// Writes all of the bytes; false when the descriptor failed (hung up,
// closed), in which case an unknown part was written.
bool host_write_all(int fd, const void* data, std::size_t size);

// Nanoseconds of a clock that neither the wall clock's changes nor a faked
// time of day (libfaketime for tests of the door's hours) move.
std::uint64_t host_monotonic_ns();
