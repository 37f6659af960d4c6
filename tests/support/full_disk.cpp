/*
 * Spends a byte budget on real writes: with 10 left, a 16-byte write sends 10 and returns 10, and
 * the next call fails.
 */
#include "support/full_disk.h"

#include <unistd.h>

#include <cerrno>

FullDisk::FullDisk(std::size_t room) : room_(room) { install_disk_writer(this); }

FullDisk::~FullDisk() { install_disk_writer(nullptr); }

long FullDisk::write(int fd, const void* data, std::size_t size) {
  if (room_ == 0) {
    errno = ENOSPC;
    return -1;
  }
  std::size_t n = size < room_ ? size : room_;
  long done = ::write(fd, data, n);
  // Only bytes really written are charged; a failed write costs nothing.
  if (done > 0) room_ -= static_cast<std::size_t>(done);
  return done;
}
