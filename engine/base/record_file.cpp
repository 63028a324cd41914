/*
 * Gives a context numbered slots over system descriptors and moves bytes through them at offsets
 * that the slots remember. Both forms of zrrfio go through transfer, which places the slot, takes
 * a lock, moves the data and lets the lock go, in that order and as the flags ask. Seekable files
 * are read with pread, so the descriptor's own position does not matter; what cannot seek is used
 * in sequence. RecordFile owns one slot and closes it when destroyed.
 */
#include "engine/base/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "engine/base/file_system.h"

namespace orvex {
namespace {

constexpr Site adopt_site{98};
constexpr Site close_site{116};
constexpr Site transfer_site{118};
constexpr Site lock_site{119};
constexpr Site open_site{120};
constexpr Site terminate_site{121};
constexpr Site delete_site{1122};

constexpr int slot_count = 64;
constexpr int standard_slots = 3;
constexpr int lock_retry_milliseconds = 1000;

struct Slot {
  int descriptor = -1;
  // The place of the next transfer; in a sequential slot, only a count of the bytes moved.
  Offset offset = 0;
  OpenFlags flags;
  // A pipe, a terminal or a descriptor shared with others is used where it stands.
  bool sequential = false;

  bool is_open() const { return descriptor >= 0; }
};

struct ZRRFTAB {
  std::array<Slot, slot_count> slots{{{STDIN_FILENO, 0, Open::read, true},
                                      {STDOUT_FILENO, 0, Open::write, true},
                                      {STDERR_FILENO, 0, Open::write, true}}};
};

Slot* open_slot(ZRAPIH* api, int number) {
  if (number < 0 || number >= slot_count) return nullptr;
  Slot& slot = api->state.get<ZRRFTAB>().slots[number];
  return slot.is_open() ? &slot : nullptr;
}

int lowest_free_slot(ZRAPIH* api) {
  const auto& slots = api->state.get<ZRRFTAB>().slots;
  const auto free = std::ranges::find_if_not(slots, &Slot::is_open);
  return free == slots.end() ? no_slot : static_cast<int>(free - slots.begin());
}

int system_flags(OpenFlags flags) {
  int result = O_RDONLY;
  if (flags.has(Open::write)) result = flags.has(Open::read) ? O_RDWR : O_WRONLY;
  if (flags.has(Open::write | Open::append)) result |= O_APPEND;
  if (flags.has(Open::close_on_exec)) result |= O_CLOEXEC;
  // Exclusive goes before truncate and truncate before create, and each of them creates a missing
  // file.
  if (flags.has(Open::exclusive)) return result | O_CREAT | O_EXCL;
  if (flags.has(Open::truncate)) return result | O_CREAT | O_TRUNC;
  return flags.has(Open::create) ? result | O_CREAT : result;
}

Error path_error(int system_error, Error otherwise) {
  switch (system_error) {
    case EACCES:
    case EROFS:
      return Error::no_access;
    case ENOENT:
    case ENOTDIR:
      return Error::not_found;
    default:
      return otherwise;
  }
}

Error open_error(int system_error, OpenFlags flags) {
  if (system_error == EEXIST || system_error == ETXTBSY) return Error::exists;
  if (system_error == EMFILE) return Error::busy;
  return path_error(system_error, flags.has(Open::write) ? Error::cannot_open_for_writing
                                                         : Error::cannot_open_for_reading);
}

// Repeats a system call that a signal interrupted, or that named an offset in what has none.
template <typename Call>
ssize_t persist(Slot& slot, Call call) {
  for (;;) {
    const ssize_t count = call();
    // ESPIPE marks the slot as sequential for good and tries again, so the call must look at
    // slot.sequential each time it runs. A second ESPIPE is returned, which keeps this from going
    // round for ever.
    if (count >= 0 || (errno != EINTR && (errno != ESPIPE || slot.sequential))) return count;
    slot.sequential = slot.sequential || errno == ESPIPE;
  }
}

Error read_error(ZRAPIH* api, int number, const Slot& slot, IoFlags flags) {
  // A failed read may be due to another's lock, which is tested by trying to lock at the same
  // place. This is not done when the caller asked for a lock itself, since the test's unlock would
  // give that lock away.
  if (!slot.flags.has(Open::lock_reads) || flags.has_any(Io::lock_and_wait | Io::try_lock)) {
    return Error::cannot_read;
  }
  if (zrrflock(api, number, Io::try_lock) != 0) return Error::locked;
  zrrflock(api, number, Io::unlock);
  return Error::cannot_read;
}

int read_into(ZRAPIH* api, int number, Slot& slot, IoFlags flags, ByteSpan buffer) {
  const ssize_t count = persist(slot, [&] {
    return slot.sequential ? ::read(slot.descriptor, buffer.data(), buffer.size())
                           : ::pread(slot.descriptor, buffer.data(), buffer.size(), slot.offset);
  });
  if (count < 0) return fail(api, read_error(api, number, slot, flags), transfer_site);
  // Checked before the offset moves, so a failure leaves the slot where it was. A short count is
  // passed on as it is, and 0 means the end of the data.
  if (!slot.sequential && slot.offset + count > largest_offset) {
    return fail(api, Error::cannot_seek, transfer_site);
  }
  slot.offset += count;
  return static_cast<int>(count);
}

int write_from(ZRAPIH* api, Slot& slot, ByteView data) {
  if (!slot.sequential && slot.offset + std::ssize(data) > largest_offset) {
    return fail(api, Error::file_too_big, transfer_site);
  }
  for (ByteView rest = data; !rest.empty();) {
    const ssize_t count = persist(slot, [&] {
      return file_system(api).write(slot.descriptor, rest, slot.sequential ? -1 : slot.offset);
    });
    // A call that writes nothing counts as a full disk, else the loop might not end. Parts written
    // before a failure stay, and the offset has moved past them.
    if (count <= 0) return fail(api, write_error(count < 0 ? errno : ENOSPC), transfer_site);
    slot.offset += count;
    rest = rest.subspan(count);
  }
  return static_cast<int>(data.size());
}

int take_lock(ZRAPIH* api, int number, IoFlags flags) {
  // zrrflock lets unlock win over the other flags, but here it only asks for a release after the
  // transfer.
  const IoFlags request = flags.without(Io::unlock);
  if (zrrflock(api, number, request) == 0) return 0;
  if (zregerr(api) != Error::locked || flags.has(Io::lock_and_wait)) return -1;
  zrusleep(lock_retry_milliseconds);
  return zrrflock(api, number, request);
}

template <typename Move>
int transfer(ZRAPIH* api, int number, Offset offset, IoFlags flags, std::size_t size, Move move) {
  Slot* slot = open_slot(api, number);
  if (!slot) return fail(api, Error::bad_argument, transfer_site);
  const bool moves = flags.has_any(Io::read | Io::write);
  if (moves && size == 0) return fail(api, Error::bad_argument, transfer_site);
  // A negative offset means the current place. Naming the place where the slot already is counts
  // as no move, and so works on a pipe too.
  if (offset >= 0 && offset != slot->offset) {
    if (flags.empty() && size != 0) return fail(api, Error::bad_argument, transfer_site);
    if (slot->sequential || offset > largest_offset) {
      return fail(api, Error::cannot_seek, transfer_site);
    }
    slot->offset = offset;
  }
  // Unless the whole file is asked for, the lock covers the byte at the slot's offset, so the slot
  // has to be placed first.
  if (flags.has_any(Io::lock_and_wait | Io::try_lock) && take_lock(api, number, flags) != 0) {
    return -1;
  }
  const Offset start = slot->offset;
  const int count = moves ? move(*slot) : 0;
  if (!flags.has(Io::unlock)) return count;
  // The transfer has moved the offset, but the lock lies where it began. Reading 100 bytes at 500
  // locks byte 500 and leaves the offset at 600; it goes back to 500 for the unlock and stays
  // there, so a next transfer at the current place starts at 500 again.
  slot->offset = start;
  return zrrflock(api, number, flags & (Io::unlock | Io::whole_file)) == 0 ? count : -1;
}

}  // namespace

Error write_error(int system_error) {
  if (system_error == ENOSPC || system_error == EDQUOT) return Error::no_space;
  return system_error == EFBIG ? Error::file_too_big : Error::cannot_write;
}

int zrrfinit(ZRAPIH* api) {
  api->state.get<ZRRFTAB>() = {};
  return 0;
}

int zrrfterm(ZRAPIH* api) {
  const auto own = std::span(api->state.get<ZRRFTAB>().slots).subspan(standard_slots);
  if (std::ranges::none_of(own, &Slot::is_open)) return 0;
  return fail(api, Error::files_still_open, terminate_site);
}

int zrrfopen(ZRAPIH* api, const std::string& path, OpenFlags flags) {
  if (!api) return -1;
  // Looked for first, so that no descriptor is opened without a slot to hold it.
  const int number = lowest_free_slot(api);
  if (number == no_slot) return fail(api, Error::busy, open_site);
  const mode_t mode = flags.has(Open::private_mode) ? 0600 : 0666;
  const int descriptor = file_system(api).open(path, system_flags(flags), mode);
  if (descriptor < 0) return fail(api, open_error(errno, flags), open_site);
  api->state.get<ZRRFTAB>().slots[number] = {descriptor, 0, flags};
  // Puts the offset at the end; when that cannot be done, the number is still returned.
  if (flags.has(Open::append)) zrrfsize(api, number);
  return number;
}

int zrrfdtor(ZRAPIH* api, int descriptor) {
  const int number = lowest_free_slot(api);
  if (number == no_slot) return fail(api, Error::busy, adopt_site);
  // Taken as seekable at first; persist finds out on the first write if it is a pipe. When no slot
  // is free, the descriptor stays open and with the caller.
  api->state.get<ZRRFTAB>().slots[number] = {descriptor, 0, Open::write};
  return number;
}

int zrrfcls(ZRAPIH* api, int number) {
  Slot* slot = open_slot(api, number);
  if (!slot) return fail(api, Error::bad_argument, close_site);
  // The slot is free from here on, even when the close fails, so the descriptor is not closed
  // twice.
  const int descriptor = std::exchange(*slot, {}).descriptor;
  return file_system(api).close(descriptor) == 0 ? 0 : fail(api, Error::system_call, close_site);
}

int zrrfio(ZRAPIH* api, int number, Offset offset, IoFlags flags, ByteSpan buffer) {
  return transfer(api, number, offset, flags, buffer.size(), [&](Slot& slot) {
    return flags.has(Io::read) ? read_into(api, number, slot, flags, buffer)
                               : write_from(api, slot, buffer);
  });
}

int zrrfio(ZRAPIH* api, int number, Offset offset, IoFlags flags, ByteView data) {
  if (flags.has(Io::read)) return fail(api, Error::bad_argument, transfer_site);
  return transfer(api, number, offset, flags, data.size(),
                  [&](Slot& slot) { return write_from(api, slot, data); });
}

int zrrflock(ZRAPIH* api, int number, IoFlags flags) {
  if (api->settings.no_locking) return 0;
  const Slot* slot = open_slot(api, number);
  if (!slot) return fail(api, Error::bad_argument, lock_site);

  struct flock region {};
  // An exclusive lock needs a descriptor open for writing, so a slot that only reads takes a
  // shared one.
  region.l_type = flags.has(Io::shared) || !slot->flags.has(Open::write) ? F_RDLCK : F_WRLCK;
  if (flags.has(Io::unlock)) region.l_type = F_UNLCK;
  region.l_whence = SEEK_SET;
  // Left at 0, start and length mean the whole file, however far it grows. Otherwise one byte
  // stands for the place, and it may lie past the end.
  if (!flags.has(Io::whole_file)) {
    region.l_start = slot->offset;
    region.l_len = 1;
  }
  while (::fcntl(slot->descriptor, flags.has(Io::lock_and_wait) ? F_SETLKW : F_SETLK, &region)) {
    if (errno == EINTR) continue;
    // EDEADLK comes from a waiting request that would leave processes waiting for each other; it
    // is reported like a lock held by another.
    if (errno == EACCES || errno == EAGAIN || errno == EDEADLK) {
      return fail(api, Error::locked, lock_site);
    }
    return zregerr(api) == Error::none ? fail(api, Error::system_call, lock_site) : -1;
  }
  return 0;
}

Offset zrrftell(ZRAPIH* api, int number) {
  const Slot* slot = open_slot(api, number);
  return slot ? slot->offset : -1;
}

Offset zrrfsize(ZRAPIH* api, int number) {
  Slot* slot = open_slot(api, number);
  const Offset size = slot && !slot->sequential ? ::lseek(slot->descriptor, 0, SEEK_END) : -1;
  if (size < 0) return fail(api, Error::cannot_seek, transfer_site);
  // Asking for the size also moves the slot to the end: a caller that wants its place back must
  // note it with zrrftell first.
  return slot->offset = size;
}

int zrrftofd(ZRAPIH* api, int number) {
  const Slot* slot = open_slot(api, number);
  return slot ? slot->descriptor : -1;
}

bool reads_in_sequence(ZRAPIH* api, int number) {
  const Slot* slot = open_slot(api, number);
  return slot && slot->sequential;
}

int zrrfdel(ZRAPIH* api, const std::string& path) {
  if (file_system(api).unlink(path) == 0) return 0;
  return fail(api, path_error(errno, Error::system_call), delete_site);
}

int zrusleep(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return milliseconds;
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  // The file held until now ends up in taken, whose destructor closes it on return.
  RecordFile taken(std::move(other));
  std::swap(api_, taken.api_);
  std::swap(slot_, taken.slot_);
  return *this;
}

RecordFile::~RecordFile() {
  if (slot_ < 0) return;
  // The result of this close is lost; call close first where a failure matters.
  const ErrorKeeper keeper(api_);
  close();
}

int RecordFile::read(Offset offset, ByteSpan buffer) const {
  return buffer.empty() ? 0 : zrrfio(api_, slot_, offset, Io::read, buffer);
}

bool RecordFile::read_exactly(Offset offset, ByteSpan buffer) const {
  const int count = read(offset, buffer);
  // A negative count has its error already; a short one gets it here.
  if (count >= 0 && count < std::ssize(buffer)) zreserr(api_, Error::cannot_read, transfer_site);
  return count == std::ssize(buffer);
}

bool RecordFile::write(Offset offset, ByteView data) const {
  return data.empty() || zrrfio(api_, slot_, offset, Io::write, data) >= 0;
}

bool RecordFile::resize(Offset size) const {
  if (file_system(api_).ftruncate(zrrftofd(api_, slot_), size) == 0) return true;
  return reject(api_, write_error(errno), transfer_site);
}

bool RecordFile::sync() const {
  if (file_system(api_).fsync(zrrftofd(api_, slot_)) == 0) return true;
  return reject(api_, write_error(errno), transfer_site);
}

void RecordFile::start_writeback() const {
  file_system(api_).start_writeback(zrrftofd(api_, slot_), 0, 0);
}

bool RecordFile::lock(Offset offset, IoFlags how) const {
  return zrrfio(api_, slot_, offset, how) == 0;
}

bool RecordFile::unlock(Offset offset) const {
  return zrrfio(api_, slot_, offset, Io::unlock) == 0;
}

bool RecordFile::close() { return slot_ < 0 || zrrfcls(api_, release()) == 0; }

}  // namespace orvex
