// The caller's end of a line (a pty master or a socket): what the door sent,
// and a way to type. Header only, like door_dir.h.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

// A pty master whose slave (ptsname) is ready to be opened as a caller's
// line; -1 when none could be had.
inline int open_pty_master() {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return -1;
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    close(master);
    return -1;
  }
  return master;
}

class CallerEnd {
 public:
  explicit CallerEnd(int fd) : fd_(fd) { fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK); }
  ~CallerEnd() { hang_up(); }
  CallerEnd(const CallerEnd&) = delete;
  CallerEnd& operator=(const CallerEnd&) = delete;

  bool wait_for(const std::string& text, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (received_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[512];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) received_.append(buf, static_cast<std::size_t>(n));
        if (n == 0 || (n < 0 && errno == EIO)) return received_.find(text) != std::string::npos;
      }
    }
    return true;
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void hang_up() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }
  const std::string& received() const { return received_; }

 private:
  int fd_;
  std::string received_;
};
