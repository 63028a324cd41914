// A file system on which a fault strikes at a chosen change, counted from 0.
#pragma once

#include <fcntl.h>

#include <cerrno>

#include "engine/base/file_system.h"
#include "engine/base/signals.h"

namespace test {

enum class Fault {
  /// One change fails for lack of space.
  full_disk,
  /// One change is only half made and none after it, which leaves the files as a kill does.
  kill,
  break_signal,
};

class FaultyDisk : public orvex::FileSystem {
 public:
  FaultyDisk(Fault fault, int step) : fault_(fault), steps_left_(step) {}

  /// It serves the context until another is installed, or the `FileSystem` is dropped.
  static FaultyDisk& install(orvex::ZRAPIH* api, Fault fault, int step) {
    return static_cast<FaultyDisk&>(
        api->state.install<FileSystem>(std::make_unique<FaultyDisk>(fault, step)));
  }

  bool struck() const { return steps_left_ < 0; }

  int open(const std::string& path, int flags, mode_t mode) override {
    return (flags & O_CREAT) && refuses() ? -1 : FileSystem::open(path, flags, mode);
  }
  ssize_t write(int fd, orvex::ByteView data, off_t offset) override {
    // The kernel ends a write early only between pages.
    constexpr std::size_t page = 4096;
    if (fault_ == Fault::kill && steps_left_ == 0 && data.size() > page) {
      FileSystem::write(fd, data.first(page - offset % page), offset);
    }
    return refuses() ? -1 : FileSystem::write(fd, data, offset);
  }
  /// What is on the disk makes no difference to a test, and waiting for it takes long.
  int fsync(int) override { return refuses() ? -1 : 0; }
  int ftruncate(int fd, off_t size) override {
    return refuses() ? -1 : FileSystem::ftruncate(fd, size);
  }
  int rename(const std::string& from, const std::string& to) override {
    return refuses() ? -1 : FileSystem::rename(from, to);
  }
  int unlink(const std::string& path) override {
    return fault_ == Fault::kill && refuses() ? -1 : FileSystem::unlink(path);
  }

 private:
  bool refuses() {
    const bool now = steps_left_-- == 0;
    if (now && fault_ == Fault::break_signal) orvex::zrubrflg = 1;
    errno = ENOSPC;
    return fault_ == Fault::kill ? struck() : now && fault_ == Fault::full_disk;
  }

  Fault fault_;
  int steps_left_;
};

}  // namespace test
