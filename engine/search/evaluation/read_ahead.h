// Long postings read ahead on a thread of their own, so that copying them in from the system
// overlaps with counting what came before.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/record_file.h"

namespace orvex {

/// Reads a stretch of a file in pieces of one size, in order, into a ring of a few. The reader
/// takes the pieces in order too. A piece that the thread has not begun when it is wanted is left
/// to the reader, and one that the thread is slow to finish, as when the system does not run it,
/// ends the reading ahead: the reader never waits long for it. The thread reads from a descriptor
/// of its own and reports nothing: a piece that it could not read whole is left to the reader,
/// whose read tells why.
class ReadAhead {
 public:
  enum class Taken : std::uint8_t {
    read,     ///< The thread has read it.
    to_read,  ///< It is the reader's to read, in place.
    late,     ///< The thread is still at it: the reader goes on without.
  };
  /// Where a piece goes, with `front_room` bytes before it for the rest of the one before and
  /// `back_room` after it, and whose it is to read.
  struct Piece {
    ByteSpan bytes;
    Taken taken;
  };
  static constexpr std::size_t front_room = 4096;
  static constexpr std::size_t back_room = 64;

  /// Begins reading `length` bytes at `offset` of the descriptor; null where no thread can be had.
  static std::unique_ptr<ReadAhead> start(int descriptor, Offset offset, Offset length,
                                          std::size_t piece_size);
  /// The memory that one takes.
  static std::size_t room_for(std::size_t piece_size);

  class Ring;
  explicit ReadAhead(std::shared_ptr<Ring> ring) : ring_(std::move(ring)) {}
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  /// Tells the thread to stop, without waiting for it: the ring is the thread's to free then.
  ~ReadAhead();

  std::size_t pieces() const;
  /// Piece `number`, the one after the last taken. After `late`, no more.
  Piece take(std::size_t number);
  /// The pieces before `number` may be read over.
  void release_before(std::size_t number);

 private:
  std::shared_ptr<Ring> ring_;
};

}  // namespace orvex
