// A loopback HTTP receiver for the benches of the notifier: it answers
// every POST with 200 once the whole body is in and notes when the first
// request since the last reset() arrived. Runs on a thread of its own.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "e2e/loopback.h"

class HttpReceiver {
 public:
  using Clock = std::chrono::steady_clock;

  HttpReceiver() : listener_(listen_loopback(port_)) {
    if (listener_ >= 0) thread_ = std::thread([this] { serve(); });
  }
  ~HttpReceiver() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  HttpReceiver(const HttpReceiver&) = delete;
  HttpReceiver& operator=(const HttpReceiver&) = delete;

  bool ok() const { return listener_ >= 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/sysop"; }
  void reset() { first_ns_ = 0; }
  // The arrival of the first request since reset(), waited for up to
  // timeout_ms; false when none came.
  bool first(Clock::time_point& when, int timeout_ms) const {
    auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (first_ns_ == 0) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    when = Clock::time_point(Clock::duration(first_ns_.load()));
    return true;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept(listener_, nullptr, nullptr);
      if (c < 0) continue;
      std::string request;
      char buf[4096];
      for (;;) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
        std::size_t head = request.find("\r\n\r\n");
        std::size_t length = request.find("Content-Length: ");
        if (head != std::string::npos && length != std::string::npos &&
            request.size() >= head + 4 + std::stoul(request.substr(length + 16)))
          break;
      }
      if (first_ns_ == 0) first_ns_ = Clock::now().time_since_epoch().count();
      const char ok[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      ssize_t ignored = write(c, ok, sizeof ok - 1);
      (void)ignored;
      close(c);
    }
  }

  int port_ = 0;
  int listener_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> first_ns_{0};
  std::thread thread_;
};
