// Descriptors, whole files and temporary files. Failures leave their cause in errno.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bytes.h"

namespace platform {

/// Owns a file descriptor.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  ~Descriptor();

  explicit operator bool() const { return fd_ >= 0; }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

  /// False when closing reports an error, which for a written file means lost data.
  bool close();

 private:
  int fd_ = -1;
};

struct StdioCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
/// Owns a stdio stream.
using StdioFile = std::unique_ptr<std::FILE, StdioCloser>;

struct Pipe {
  Descriptor read_end;
  Descriptor write_end;
};

/// Everything here opens close-on-exec.
Descriptor open_file(const std::string& path, int flags, mode_t mode = 0666);
std::optional<Pipe> make_pipe(int flags = 0);

/// Creates a file under a name that others can guess, without following a link planted there: a
/// stale entry is removed and the new file is created exclusively. Open for reading and writing.
Descriptor create_afresh(const std::string& path, mode_t mode = 0600);

struct UniqueFile {
  std::string path;
  Descriptor file;
};

/// Creates a private file named `prefix` plus six random characters. The caller removes it.
std::optional<UniqueFile> create_unique(const std::string& prefix);

/// These go on after an interruption or a partial transfer. A read is short only at the file's end.
std::optional<std::size_t> read_fully(int fd, ByteSpan buffer);
std::optional<std::size_t> read_fully_at(int fd, ByteSpan buffer, off_t offset);
bool write_fully(int fd, ByteView data);
bool write_fully_at(int fd, ByteView data, off_t offset);
inline bool write_fully(int fd, std::string_view text) { return write_fully(fd, bytes_of(text)); }

std::optional<std::string> read_to_end(int fd);
std::optional<std::string> read_file(const std::string& path);
bool write_file(const std::string& path, std::string_view contents, mode_t mode = 0666);

/// The names in a directory, in byte order, without "." and "..".
std::optional<std::vector<std::string>> names_in(const std::string& directory);

}  // namespace platform
