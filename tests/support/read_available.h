// The reader of a door's output that the end-to-end tests and the benches
// share: what a pty master or a socket holds, taken without blocking once
// the first byte is there.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <string>

// Appends to out what the descriptor has, waiting up to timeout_ms for the
// first byte; false when nothing came. The descriptor must be non-blocking.
inline bool read_available(int fd, int timeout_ms, std::string& out) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return false;
  char buf[4096];
  bool any = false;
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
    out.append(buf, static_cast<std::size_t>(n));
    any = true;
  }
  return any;
}
