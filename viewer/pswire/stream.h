// The two buffered directions of a connection to the window server.
//
// Writing never waits: what the server does not take stays in the buffer, which grows. Reading
// sends the buffered output first, so a request is on its way before its answer is awaited.
#pragma once

#include <chrono>
#include <cstddef>

#include "platform/bytes.h"
#include "platform/deadline.h"
#include "platform/files.h"

namespace pswire {

enum class Wait { no, yes };

class psio_stream {
 public:
  enum class State { open, ended, failed, timed_out };

  /// Neither buffer grows beyond this; the stream fails instead.
  static constexpr std::size_t buffer_limit = 1 << 20;

  psio_stream(platform::Descriptor socket, std::chrono::seconds time_limit);
  psio_stream(psio_stream&&) = default;
  /// Sends what can be sent at once, and closes.
  ~psio_stream();

  /// How long all waiting from now on may take together.
  void set_time_limit(std::chrono::seconds limit);

  void put(platform::ByteView bytes);
  /// Sends the buffered output; true when none is left.
  bool psio_flush(Wait wait);

  /// Reads more input; false when none came.
  bool psio_filbuf(Wait wait);
  platform::ByteView unread() const { return platform::ByteView(input_).subspan(read_position_); }
  void consume(std::size_t count) { read_position_ += count; }
  /// Makes `bytes` the next to be read.
  void put_back(platform::ByteView bytes);

  /// Input that arrived before the stream stopped being open can still be read.
  State state() const { return state_; }

 private:
  short await(int events);
  bool receive();

  platform::Descriptor socket_;
  platform::Deadline deadline_;
  State state_ = State::open;
  platform::Bytes output_;
  platform::Bytes input_;
  std::size_t read_position_ = 0;
};

}  // namespace pswire
