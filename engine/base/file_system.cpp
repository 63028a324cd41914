#include "engine/base/file_system.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>

#include "engine/base/record_file.h"

namespace orvex {

int FileSystem::open(const std::string& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags, mode);
}

ssize_t FileSystem::write(int fd, ByteView data, off_t offset) {
  return offset < 0 ? ::write(fd, data.data(), data.size())
                    : ::pwrite(fd, data.data(), data.size(), offset);
}

int FileSystem::fsync(int fd) { return ::fsync(fd); }
int FileSystem::start_writeback(int fd, off_t offset, off_t length) {
  return ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}
int FileSystem::ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int FileSystem::close(int fd) { return ::close(fd); }

int FileSystem::rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}

int FileSystem::unlink(const std::string& path) { return ::unlink(path.c_str()); }

std::int64_t FileSystem::free_bytes(const std::string& path) {
  struct statvfs device {};
  if (::statvfs(path.c_str(), &device) != 0) return -1;
  return static_cast<std::int64_t>(device.f_bavail * device.f_frsize);
}

void FileSystem::await_writer(int milliseconds) { zrusleep(milliseconds); }

}  // namespace orvex
