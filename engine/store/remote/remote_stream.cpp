/*
 * Lets a caller read, write, seek and close a stream that a server holds, one buffer at a time.
 * `zrnrfb` builds the stream from the tail of a reply, and after that `fill` and `flush` exchange
 * buffers under the stream's id. Word 0 of `position` is left to the offset in the buffer; the
 * other words name the start of the buffer held, and `seek` compares them to tell whether it can
 * do without the server.
 */
#include "engine/store/remote/remote_stream.h"

#include <algorithm>

namespace orvex {
namespace {

constexpr Site seek_site{26};

constexpr std::uint16_t readable_stream = 0x0001;
constexpr int reply_last_buffer = 2;
// A reply to a fill has a status and a length beside the position and the data.
constexpr std::size_t fill_overhead = 4;

}  // namespace

RemoteStream::RemoteStream(ConnectionUse use, std::uint32_t id, std::size_t buffer_size,
                           std::size_t server_words)
    : LentStream(use.get()->api, {buffer_size, server_words + 1, false}),
      use_(std::move(use)),
      id_(id) {}

ByteSpan RemoteStream::server_position() {
  return {reinterpret_cast<std::uint8_t*>(position.data() + 1),
          (position.size() - 1) * sizeof(PositionWord)};
}

int RemoteStream::receive_position() { return zrnscanf(api, use_.get(), "b", server_position()); }

int RemoteStream::fill() {
  if (failed()) return no_byte;
  if (at_end() || holds_last_buffer_) return end_data();
  const int status = ask_server(api, use_.get(), "24", Request::fill_stream, id_);
  empty_buffer();
  held_ = 0;
  std::uint16_t length = 0;
  if (status < 0 || receive_position() != 0 || zrnscanf(api, use_.get(), "2", length) != 0) {
    return break_down();
  }
  // The length has to fit before `buffer.first(length)` is formed: with packets of 1024 bytes and
  // no server words the buffer has 1020, so 1021 is refused. The test of `broken` comes first and
  // stops the read.
  if (length > buffer.size()) break_off(api, use_.get());
  if (use_.get()->broken || zrnscanf(api, use_.get(), "b", buffer.first(length)) != 0) {
    return break_down();
  }
  holds_last_buffer_ = status == reply_last_buffer;
  flags.clear(StreamFlag::altered);
  return deliver(held_ = length);
}

int RemoteStream::flush(int c) {
  if (failed()) return no_byte;
  const ByteView data = buffer.first(used());
  if (!data.empty() &&
      ask_server(api, use_.get(), "242b", Request::write_stream, id_, data.size(), data) < 0) {
    write_end = current;
    return break_down();
  }
  empty_buffer();
  flags.clear(StreamFlag::dirty);
  return c == no_byte ? 0 : zrfputc(c, this);
}

int RemoteStream::tell(std::span<PositionWord> words) {
  std::ranges::copy(position, words.begin());
  words[0] = static_cast<PositionWord>(used());
  return 0;
}

int RemoteStream::seek_on_server(std::span<const PositionWord> words) {
  std::ranges::copy(words.subspan(1), position.begin() + 1);
  empty_buffer();
  held_ = 0;
  holds_last_buffer_ = false;
  if (ask_server(api, use_.get(), "24b", Request::seek_stream, id_, ByteView(server_position())) <
      0) {
    return break_down();
  }
  // Must precede the loop: `zrfgetc` comes to `fill`, which gives up at once on a stream that is
  // still marked failed.
  flags.clear(StreamFlag::at_end | StreamFlag::failed | StreamFlag::altered);
  // The server is told only where a buffer starts, so the offset is made up by reading: offset 1
  // in a buffer of 'some' passes over the 's'.
  for (PositionWord i = 0; i < words[0]; ++i) {
    if (zrfgetc(this) == no_byte) return failed() ? -1 : fail(api, Error::end_of_data, seek_site);
  }
  return 0;
}

int RemoteStream::seek(std::span<const PositionWord> words) {
  const auto offset = static_cast<std::size_t>(words[0]);
  if (words[0] < 0 || offset > buffer.size()) return refuse_argument(api, 2, seek_site);
  // Staying in the buffer needs unaltered bytes, the same server words, and something held, unless
  // the offset is 0, where the next read can still fill.
  const bool in_buffer = !flags.has_any(StreamFlag::altered | StreamFlag::failed) &&
                         (held_ > 0 || offset == 0) &&
                         std::equal(position.begin() + 1, position.end(), words.begin() + 1);
  if (!in_buffer) return seek_on_server(words.first(position.size()));
  if (offset > held_) return fail(api, Error::bad_argument, seek_site);
  current = buffer.data() + offset;
  read_end = buffer.data() + held_;
  return 0;
}

// Each step runs even if one before it failed, and the connection is given up last because the
// close request still needs it.
int RemoteStream::release() {
  FirstFailure steps(api);
  steps.check(ZRFILE::close() == 0);
  ZRNFB* link = use_.get();
  const bool tells_failure = link->version >= definitions_protocol;
  steps.check(0 <= ask_server(api, link, tells_failure ? "242" : "24", Request::close_stream, id_,
                              flags & StreamFlag::failed));
  steps.check(use_.release() == 0);
  return steps.result();
}

int zrnrfb(ZRAPIH* api, ZRNFB* connection, Stream& stream) {
  std::uint32_t id = 0;
  std::uint16_t flags = 0;
  std::uint16_t words = 0;
  if (zrnscanf(api, connection, "4", id) != 0) return -1;
  if (id == 0) return 0;
  if (zrnscanf(api, connection, "2", flags) != 0) return -1;
  if ((flags & readable_stream) != 0 &&
      (receive_status(api, connection) < 0 || zrnscanf(api, connection, "2", words) != 0)) {
    return -1;
  }
  // The words come back with each fill and share its packet. 255 words of 4 bytes and the 4 of
  // overhead take 1024, which leaves no room for data in a packet of 1024.
  const std::size_t overhead = words * sizeof(PositionWord) + fill_overhead;
  if (overhead >= connection->packet_size) return break_off(api, connection);
  auto opened =
      std::make_unique<RemoteStream>(ConnectionUse(connection, ConnectionUse::Source::new_use), id,
                                     connection->packet_size - overhead, words);
  if (opened->receive_position() != 0) return -1;
  stream = std::move(opened);
  return 0;
}

}  // namespace orvex
