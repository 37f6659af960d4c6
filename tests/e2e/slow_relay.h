// A slow link of our own between a real client and the door, on the
// loopback: every byte is held for the link's delay each way, and the
// client's bytes are split, one write each, a random 2 to 60 ms apart, as a
// slow or congested path hands them over. Header only, like loopback.h.
//
// The door connects to door_port() (a tcp: line); the client connects to
// client_port(). What either sends before the other is there waits for it.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <thread>

#include "loopback.h"

class SlowRelay {
 public:
  using Clock = std::chrono::steady_clock;

  SlowRelay(std::chrono::milliseconds delay, unsigned seed)
      : delay_(delay), random_(seed), gap_ms_(2, 60) {
    door_listener_ = listen_loopback(door_port_);
    client_listener_ = listen_loopback(client_port_);
    if (door_listener_ >= 0 && client_listener_ >= 0) thread_ = std::thread([this] { run(); });
  }
  ~SlowRelay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : {door_listener_, client_listener_, door_, client_})
      if (fd >= 0) close(fd);
  }
  SlowRelay(const SlowRelay&) = delete;
  SlowRelay& operator=(const SlowRelay&) = delete;

  bool ready() const { return thread_.joinable(); }
  // True once the client is connected, so that a door started after it
  // asks its questions of a caller who is there.
  bool client_in(std::chrono::milliseconds timeout) const {
    auto end = Clock::now() + timeout;
    while (!client_in_) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  int door_port() const { return door_port_; }
  int client_port() const { return client_port_; }

 private:
  struct Piece {
    Clock::time_point due;
    std::string bytes;
  };

  static int accept_on(int listener) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return fd;
  }

  // Reads what fd has; false at its end.
  static bool read_some(int fd, std::string& got) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) got.assign(buf, static_cast<std::size_t>(n));
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
  }

  // Writes the pieces whose time has come; the time of the next, if any.
  static void send_due(int fd, std::deque<Piece>& queue, Clock::time_point now) {
    while (fd >= 0 && !queue.empty() && queue.front().due <= now) {
      const std::string& b = queue.front().bytes;
      ssize_t n = write(fd, b.data(), b.size());
      if (n < 0 && errno == EAGAIN) return;
      if (n > 0 && static_cast<std::size_t>(n) < b.size()) {
        queue.front().bytes.erase(0, static_cast<std::size_t>(n));
        return;
      }
      queue.pop_front();
    }
  }

  void run() {
    std::deque<Piece> to_door, to_client;
    Clock::time_point last_to_door = Clock::now();
    bool door_open = true, client_open = true;
    while (!stop_) {
      Clock::time_point now = Clock::now();
      send_due(door_, to_door, now);
      send_due(client_, to_client, now);
      // Either side gone and its last bytes delivered: the other hangs up.
      if (!door_open && to_client.empty() && client_ >= 0) shutdown(client_, SHUT_RDWR);
      if (!client_open && to_door.empty() && door_ >= 0) shutdown(door_, SHUT_RDWR);

      pollfd fds[2];
      int n = 0;
      int listener_or_door = door_ >= 0 ? door_ : door_listener_;
      int listener_or_client = client_ >= 0 ? client_ : client_listener_;
      fds[n++] = {door_open ? listener_or_door : -1, POLLIN, 0};
      fds[n++] = {client_open ? listener_or_client : -1, POLLIN, 0};
      int timeout = 10;
      for (const auto* q : {&to_door, &to_client})
        if (!q->empty()) {
          auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(q->front().due - now);
          int wait = ms.count() < 0 ? 0 : static_cast<int>(ms.count());
          if (wait < timeout) timeout = wait;
        }
      if (poll(fds, static_cast<nfds_t>(n), timeout) <= 0) continue;
      now = Clock::now();

      if (fds[0].revents != 0) {
        if (door_ < 0) {
          door_ = accept_on(door_listener_);
        } else {
          std::string got;
          door_open = read_some(door_, got);
          if (!got.empty()) to_client.push_back({now + delay_, got});
        }
      }
      if (fds[1].revents != 0) {
        if (client_ < 0) {
          client_ = accept_on(client_listener_);
          client_in_ = client_ >= 0;
        } else {
          std::string got;
          client_open = read_some(client_, got);
          // Each byte on its own, a random gap after the one before.
          for (char b : got) {
            Clock::time_point due = now + delay_;
            Clock::time_point spread = last_to_door + std::chrono::milliseconds(gap_ms_(random_));
            if (spread > due) due = spread;
            last_to_door = due;
            to_door.push_back({due, std::string(1, b)});
          }
        }
      }
    }
  }

  std::chrono::milliseconds delay_;
  std::mt19937 random_;
  std::uniform_int_distribution<int> gap_ms_;
  int door_listener_ = -1, client_listener_ = -1;
  int door_port_ = 0, client_port_ = 0;
  int door_ = -1, client_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> client_in_{false};
  std::thread thread_;
};
