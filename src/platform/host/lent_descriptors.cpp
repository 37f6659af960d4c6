#include "platform/host/lent_descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_signal.h"

namespace {

// Descriptors lent to COM1..COM4 by the drop file; -1 for none.
int lent_fds[4] = {-1, -1, -1, -1};
// The descriptors open when the process started, one bit each, once noted.
constexpr int kMaxLentFd = 65535;
std::uint8_t inherited[(kMaxLentFd + 1) / 8];
bool inherited_noted = false;

bool inherited_bit(long fd) { return (inherited[fd >> 3] >> (fd & 7)) & 1; }
void note_inherited(long fd) {
  if (fd >= 0 && fd <= kMaxLentFd) inherited[fd >> 3] |= static_cast<std::uint8_t>(1u << (fd & 7));
}

// The numbers in /proc/self/fd, less the one that reads it; false when the
// list cannot be read. The entries are read straight into a buffer on the
// stack: nothing is allocated.
bool note_listed_descriptors() {
  int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  alignas(8) char entries[4096];
  bool read_whole = true;
  for (;;) {
    long n = ::syscall(SYS_getdents64, dir, entries, sizeof entries);
    if (n == 0) break;
    if (n < 0) {
      read_whole = false;
      break;
    }
    for (long at = 0; at < n;) {
      // struct linux_dirent64: inode, offset, record length, type, name.
      unsigned short length;
      std::memcpy(&length, entries + at + 16, sizeof length);
      if (length == 0) break;
      const char* name = entries + at + 19;
      char* end = nullptr;
      long fd = std::strtol(name, &end, 10);
      if (end != name && *end == '\0' && fd != dir) note_inherited(fd);
      at += length;
    }
  }
  ::close(dir);
  return read_whole;
}

// Without the list: poll answers POLLNVAL for a number nothing holds, a
// block of numbers a call up to the descriptor limit.
void note_polled_descriptors() {
  rlimit limit{};
  long top = kMaxLentFd + 1;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < static_cast<rlim_t>(top))
    top = static_cast<long>(limit.rlim_cur);
  pollfd block[256];
  for (long first = 0; first < top; first += 256) {
    int n = static_cast<int>(top - first < 256 ? top - first : 256);
    for (int i = 0; i < n; ++i) block[i] = {static_cast<int>(first + i), 0, 0};
    if (::poll(block, static_cast<nfds_t>(n), 0) < 0) continue;
    for (int i = 0; i < n; ++i)
      if (!(block[i].revents & POLLNVAL)) note_inherited(first + i);
  }
}

struct RestoreSlot {
  volatile sig_atomic_t used;
  int fd;
  termios settings;
};
constexpr int kRestoreSlots = 8;  // the FOSSIL driver's four lines and the UARTs' four
RestoreSlot restore_slots[kRestoreSlots];

void restore_lent_ttys() {
  for (RestoreSlot& s : restore_slots)
    if (s.used) ::tcsetattr(s.fd, TCSANOW, &s.settings);
}

}  // namespace

void host_note_inherited_descriptors() {
  std::memset(inherited, 0, sizeof inherited);
  if (note_listed_descriptors()) {
    inherited_noted = true;
    return;
  }
  host_note_inherited_descriptors_by_poll();
}

void host_note_inherited_descriptors_by_poll() {
  std::memset(inherited, 0, sizeof inherited);
  note_polled_descriptors();
  inherited_noted = true;
}

void host_forget_inherited_descriptors() { inherited_noted = false; }

bool descriptor_lendable(long fd) {
  return fd >= 0 && fd <= kMaxLentFd && ::fcntl(static_cast<int>(fd), F_GETFD) != -1 &&
         (!inherited_noted || inherited_bit(fd));
}

int lent_descriptor(int port) { return port >= 1 && port <= 4 ? lent_fds[port - 1] : -1; }

void lend_descriptor(int port, int fd) {
  if (port >= 1 && port <= 4) lent_fds[port - 1] = fd;
}

int remember_lent_tty(int fd, const termios& settings) {
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    host_set_line_restore(restore_lent_ttys);
  }
  for (int i = 0; i < kRestoreSlots; ++i) {
    RestoreSlot& s = restore_slots[i];
    if (s.used) continue;
    s.fd = fd;
    s.settings = settings;
    std::atomic_signal_fence(std::memory_order_release);  // filled before it is used
    s.used = 1;
    return i;
  }
  return -1;
}

void forget_lent_tty(int slot) {
  if (slot >= 0 && slot < kRestoreSlots) restore_slots[slot].used = 0;
}
