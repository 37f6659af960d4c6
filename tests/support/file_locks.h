// POSIX record locks seen from a test, as another node holds and waits for
// them. Header only, so that the end-to-end tests share it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// Holds the exclusive lock on the whole file until destroyed. A process
// drops every lock it has on a file when it closes any descriptor of it, so
// the holder must not read the file meanwhile.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && ::fcntl(fd_, F_SETLKW, &lk) == 0;
  }
  ~HeldLock() { release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  bool held() const { return held_; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

// How many processes wait for a lock on the file, as /proc/locks lists them
// ("-> POSIX ... MAJ:MIN:INODE ...").
inline int lock_waiters(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  std::ifstream in("/proc/locks");
  int waiters = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) ++waiters;
  return waiters;
}

inline bool wait_for_lock_waiters(const std::string& path, int count,
                                  std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (lock_waiters(path) < count) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
