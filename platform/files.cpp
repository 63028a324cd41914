/*
 * Wraps the system calls for descriptors, files and directories so that each descriptor has one
 * owner and partial transfers are carried on. The four read and write functions share one loop,
 * `transfer`; reading and writing whole files build on them. Errors travel as an empty result or
 * false, with errno kept intact while descriptors are closed on the way out.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace platform {
namespace {

// Calls `step` with the number of bytes moved so far until all are moved or it moves none.
template <typename Step>
std::optional<std::size_t> transfer(std::size_t size, Step step) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count = step(done);
    // Zero means the end of the file for a read; the count so far is the result.
    if (count == 0) break;
    // An error discards the count of what was already moved. An interruption falls through and the
    // same step is tried again.
    if (count < 0 && errno != EINTR) return std::nullopt;
    if (count > 0) done += static_cast<std::size_t>(count);
  }
  return done;
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  // The old descriptor moves into `previous`, which closes it on return. Assigning an object to
  // itself closes nothing: `release` empties it first, and the exchange puts the number back.
  const Descriptor previous(std::exchange(fd_, other.release()));
  return *this;
}

Descriptor::~Descriptor() {
  // Closing may change errno, which the caller still needs, as when a write has failed in
  // `write_file`.
  const int cause = errno;
  close();
  errno = cause;
}

// `release` forgets the number before the call, so a failed close is not repeated by the
// destructor. An empty object counts as closed.
bool Descriptor::close() { return fd_ < 0 || ::close(release()) == 0; }

Descriptor open_file(const std::string& path, int flags, mode_t mode) {
  return Descriptor(::open(path.c_str(), flags | O_CLOEXEC, mode));
}

std::optional<Pipe> make_pipe(int flags) {
  int ends[2];
  if (::pipe2(ends, flags | O_CLOEXEC) != 0) return std::nullopt;
  return Pipe{Descriptor(ends[0]), Descriptor(ends[1])};
}

Descriptor create_afresh(const std::string& path, mode_t mode) {
  ::unlink(path.c_str());
  // O_EXCL makes the call fail if another entry has taken the name since the removal.
  return open_file(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

std::optional<UniqueFile> create_unique(const std::string& prefix) {
  std::string path = prefix + "XXXXXX";
  // Overwrites the six X's in place, so `path` then holds the real name.
  Descriptor file(::mkostemp(path.data(), O_CLOEXEC));
  if (!file) return std::nullopt;
  return UniqueFile{std::move(path), std::move(file)};
}

std::optional<std::size_t> read_fully(int fd, ByteSpan buffer) {
  return transfer(buffer.size(), [&](std::size_t done) {
    return ::read(fd, buffer.data() + done, buffer.size() - done);
  });
}

std::optional<std::size_t> read_fully_at(int fd, ByteSpan buffer, off_t offset) {
  return transfer(buffer.size(), [&](std::size_t done) {
    return ::pread(fd, buffer.data() + done, buffer.size() - done, offset + done);
  });
}

bool write_fully(int fd, ByteView data) {
  // An empty optional equals no size, so an error and a short write both give false.
  return data.size() == transfer(data.size(), [&](std::size_t done) {
           return ::write(fd, data.data() + done, data.size() - done);
         });
}

bool write_fully_at(int fd, ByteView data, off_t offset) {
  return data.size() == transfer(data.size(), [&](std::size_t done) {
           return ::pwrite(fd, data.data() + done, data.size() - done, offset + done);
         });
}

std::optional<std::string> read_to_end(int fd) {
  constexpr std::size_t least_room = 4096;
  struct stat status {};
  // Just a first guess: a pipe has no useful size, and a file may grow meanwhile.
  const std::size_t expected = ::fstat(fd, &status) == 0 ? status.st_size : 0;
  std::string contents;
  // The extra room lets a file of known size end in one pass: 10000 bytes are read into 14096, and
  // the short count proves the end.
  for (std::size_t room = expected + least_room;; room *= 2) {
    const std::size_t held = contents.size();
    contents.resize(held + room);
    const auto count =
        read_fully(fd, {reinterpret_cast<std::uint8_t*>(contents.data()) + held, room});
    if (!count) return std::nullopt;
    contents.resize(held + *count);
    if (*count < room) return contents;
  }
}

std::optional<std::string> read_file(const std::string& path) {
  const Descriptor file = open_file(path, O_RDONLY);
  return file ? read_to_end(file.get()) : std::nullopt;
}

bool write_file(const std::string& path, std::string_view contents, mode_t mode) {
  Descriptor file = open_file(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
  // Closing is part of the result, since it may be what reports lost data.
  return file && write_fully(file.get(), contents) && file.close();
}

std::optional<std::vector<std::string>> names_in(const std::string& directory) {
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(directory.c_str()), ::closedir);
  if (!stream) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(stream.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  std::ranges::sort(names);
  return names;
}

}  // namespace platform
