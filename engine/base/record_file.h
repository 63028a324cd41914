// Record files: the engine's only path to file descriptors, and its locks between processes.
//
// An open file is one of the context's 64 slots; 0 to 2 are the standard descriptors. Locks are
// the process's `fcntl` locks, which all vanish when it closes any descriptor of the file.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "engine/base/context.h"

namespace orvex {

enum class Open : std::uint16_t {
  close_on_exec = 0x0001,
  write = 0x0002,
  read = 0x0004,
  create = 0x0020,
  lock_reads = 0x0400,  ///< The file is shared: a failed read tests for another's lock.
  exclusive = 0x0800,   ///< Create; the file must not exist.
  binary = 0x1000,      ///< No effect here; to a multi-object file it means native byte order.
  append = 0x2000,
  truncate = 0x4000,  ///< Create or truncate.
  private_mode = 0x8000,
};
AVERIN_FLAG_BITS(Open);
using OpenFlags = Flags<Open>;

/// The steps of one transfer: lock, read or write, unlock.
enum class Io : std::uint16_t {
  unlock = 0x01,
  write = 0x02,
  read = 0x04,
  lock_and_wait = 0x08,
  try_lock = 0x10,  ///< A refused lock is tried once more, a second later.
  shared = 0x20,    ///< Locks on a slot that is not writable always are.
  whole_file = 0x40,
};
AVERIN_FLAG_BITS(Io);
using IoFlags = Flags<Io>;

/// Offsets are stored as signed 32-bit numbers, so no file may reach past `largest_offset`.
using Offset = std::int64_t;
inline constexpr Offset largest_offset = std::numeric_limits<std::int32_t>::max();
inline constexpr Offset current_offset = -1;

inline constexpr int no_slot = -1;
inline constexpr int standard_input_slot = 0;
inline constexpr int standard_output_slot = 1;

/// Sets up the table; checks at the end that no file is still open.
int zrrfinit(ZRAPIH* api);
int zrrfterm(ZRAPIH* api);

/// Opens a file into the lowest free slot. The slot, or -1.
int zrrfopen(ZRAPIH* api, const std::string& path, OpenFlags flags);
/// Takes an open descriptor into a slot, as writable.
int zrrfdtor(ZRAPIH* api, int descriptor);
int zrrfcls(ZRAPIH* api, int slot);

/// Positions, locks the byte there, transfers, unlocks. The bytes moved, or -1. A read is short at
/// the end of a file; a write is whole or fails. Unlocking goes back to the start offset.
int zrrfio(ZRAPIH* api, int slot, Offset offset, IoFlags flags, ByteSpan buffer = {});
/// The same for data that is only to be written.
int zrrfio(ZRAPIH* api, int slot, Offset offset, IoFlags flags, ByteView data);

/// Locks (without waiting, unless asked to) or unlocks the byte at the slot's offset.
int zrrflock(ZRAPIH* api, int slot, IoFlags flags);

Offset zrrftell(ZRAPIH* api, int slot);
/// The file's size, which also becomes the slot's offset; -1 when it cannot be found.
Offset zrrfsize(ZRAPIH* api, int slot);
/// The slot's descriptor, or -1.
int zrrftofd(ZRAPIH* api, int slot);
/// Whether the slot's reads take what comes next, as from a pipe, rather than what stands at an
/// offset. Known for certain once the slot has been read.
bool reads_in_sequence(ZRAPIH* api, int slot);

/// Removes a file.
int zrrfdel(ZRAPIH* api, const std::string& path);

/// Sleeps the whole time, signals notwithstanding, and returns it.
int zrusleep(int milliseconds);

/// Owns a slot. Calls that fail leave the error in the context.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(ZRAPIH* api, int slot) : api_(api), slot_(slot) {}
  static RecordFile open(ZRAPIH* api, const std::string& path, OpenFlags flags) {
    return {api, zrrfopen(api, path, flags)};
  }
  RecordFile(RecordFile&& other) noexcept : api_(other.api_), slot_(other.release()) {}
  RecordFile& operator=(RecordFile&& other) noexcept;
  /// Closes without touching the error state.
  ~RecordFile();

  explicit operator bool() const { return slot_ >= 0; }
  ZRAPIH* api() const { return api_; }
  int slot() const { return slot_; }
  int release() { return std::exchange(slot_, no_slot); }

  /// The bytes read, or -1.
  int read(Offset offset, ByteSpan buffer) const;
  /// Too few bytes are a read error.
  bool read_exactly(Offset offset, ByteSpan buffer) const;
  bool write(Offset offset, ByteView data) const;
  Offset size() const { return zrrfsize(api_, slot_); }
  bool resize(Offset size) const;
  /// Waits until what was written is on the disk.
  bool sync() const;
  /// Asks the system to begin writing the whole file to the disk, without waiting for it.
  void start_writeback() const;

  /// Locks one byte. `how` holds `lock_and_wait` or `try_lock`, and perhaps `shared`.
  bool lock(Offset offset, IoFlags how = Io::lock_and_wait) const;
  bool unlock(Offset offset) const;

  bool close();

 private:
  ZRAPIH* api_ = nullptr;
  int slot_ = no_slot;
};

/// The engine error for the errno of a failed write.
Error write_error(int system_error);

}  // namespace orvex
