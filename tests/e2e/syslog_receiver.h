// A syslog daemon's local socket for the end-to-end tests: a unix datagram
// socket at a path of the test's own, where TINDREL_SYSLOG_SOCKET sends the
// door's journal records.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

class SyslogReceiver {
 public:
  explicit SyslogReceiver(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::snprintf(at.sun_path, sizeof at.sun_path, "%s", path.c_str());
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  }
  ~SyslogReceiver() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  bool bound() const { return bound_; }

  // Every record that came within the time, in order.
  std::vector<std::string> records(std::chrono::milliseconds within) {
    std::vector<std::string> got;
    pollfd p{fd_, POLLIN, 0};
    while (::poll(&p, 1, static_cast<int>(within.count())) > 0) {
      char bytes[8192];
      ssize_t n = ::recv(fd_, bytes, sizeof bytes, 0);
      if (n <= 0) break;
      got.emplace_back(bytes, static_cast<std::size_t>(n));
      within = std::chrono::milliseconds(200);
    }
    return got;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};
