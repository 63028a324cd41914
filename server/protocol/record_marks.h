// The marks that cut a call's record into fragments, as they come over a TCP connection:
//
//   mark       4 bytes, big-endian   top bit: the record's last fragment; below: the length
//   fragment   that many bytes
//
// A record is one or more fragments, each after its mark, and a fragment may be empty.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/bytes.h"

namespace okv {

enum class CallProgress {
  incomplete,  ///< More is to come.
  whole,
  refused,  ///< The record claims to be larger than any call.
  closed,   ///< The client has gone, or the connection failed.
};

/// Reads the marks of one record, in whatever pieces its bytes come.
class RecordMarks {
 public:
  struct Taken {
    std::size_t used = 0;  ///< The bytes of the record among those given; none past its end.
    CallProgress progress = CallProgress::incomplete;
  };

  /// Takes the next bytes of the record, and adds what its fragments hold to `contents` when that
  /// is given. Once the record is whole or refused, it takes no more.
  Taken take(platform::ByteView bytes, platform::Bytes* contents);

 private:
  static constexpr std::size_t mark_size = 4;

  std::array<std::uint8_t, mark_size> mark_{};
  std::size_t mark_filled_ = 0;
  std::size_t fragment_left_ = 0;
  bool last_fragment_ = false;
  std::size_t claimed_ = 0;  ///< By the marks so far.
  CallProgress progress_ = CallProgress::incomplete;
};

}  // namespace okv
