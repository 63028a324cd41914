// Streams whose buffers a remote server fills or takes.
//
// A position is the offset into the buffer, then the server's own words for that buffer's start.
// Those are opaque, and go back as the bytes that came.
#pragma once

#include <cstdint>

#include "engine/store/catalog/lent_stream.h"
#include "engine/store/remote/connections.h"

namespace orvex {

class RemoteStream final : public LentStream {
 public:
  RemoteStream(ConnectionUse use, std::uint32_t id, std::size_t buffer_size,
               std::size_t server_words);

  std::uint32_t id() const { return id_; }
  /// Receives the server's words for the start of the stream, or of the next buffer.
  int receive_position();

  /// `zrbffbuf`, `zrbfpbuf`, `zrbftell` and `zrbfseek`.
  int fill() override;
  int flush(int c) override;
  int tell(std::span<PositionWord> words) override;
  int seek(std::span<const PositionWord> words) override;

 private:
  /// `zrbfclse`.
  int release() override;
  ByteSpan server_position();
  int seek_on_server(std::span<const PositionWord> words);

  ConnectionUse use_;
  std::uint32_t id_;
  std::size_t held_ = 0;
  bool holds_last_buffer_ = false;
};

/// Receives the description of a stream that a reply ends with. The stream stays null when the
/// server has opened none.
int zrnrfb(ZRAPIH* api, ZRNFB* connection, Stream& stream);

}  // namespace orvex
