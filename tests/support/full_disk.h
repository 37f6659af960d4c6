// A disk that fills up: the door's file writes reach the real files until
// `room` bytes have gone out, the write that crosses that point is cut
// short there, and every write after it fails with ENOSPC, as on a full
// file system. Installed for its lifetime.
#pragma once

#include <cstddef>

#include "platform/pc/dos_file.h"

class FullDisk : public DiskWriter {
 public:
  explicit FullDisk(std::size_t room);
  ~FullDisk() override;
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  long write(int fd, const void* data, std::size_t size) override;

 private:
  std::size_t room_;
};
