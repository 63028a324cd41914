// The one seam through which the engine changes files. Tests put a faulty one in its place.
#pragma once

#include <sys/types.h>

#include <string>

#include "engine/base/context.h"

namespace orvex {

/// Each call answers as the system call of its name does, with errno.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int open(const std::string& path, int flags, mode_t mode);
  /// At `offset`, or where the descriptor stands when that is negative.
  virtual ssize_t write(int fd, ByteView data, off_t offset);
  virtual int fsync(int fd);
  /// Asks the system to begin writing a range to the disk, without waiting for it.
  virtual int start_writeback(int fd, off_t offset, off_t length);
  virtual int ftruncate(int fd, off_t size);
  virtual int close(int fd);
  virtual int rename(const std::string& from, const std::string& to);
  virtual int unlink(const std::string& path);
  /// What can still be written on the device of a path, or -1.
  virtual std::int64_t free_bytes(const std::string& path);
  /// Gives another process time to finish a change.
  virtual void await_writer(int milliseconds);
};

inline FileSystem& file_system(ZRAPIH* api) { return api->state.get<FileSystem>(); }

}  // namespace orvex
