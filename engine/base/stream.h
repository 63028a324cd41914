// Streams: buffered layers that stack into chains.
//
// Each layer reads from or writes to the next inner one, and only the innermost touches a file or
// memory. Getting and putting a byte are inline steps on the buffer; an operation is called only
// when the buffer is empty or full.
//
// A chain's position is a vector of words: the outermost layer's own, then each inner layer's. The
// inner words are those saved when the outer layer began its current buffer, so seeking there and
// filling again reproduces that buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/context.h"
#include "engine/base/file_attributes.h"
#include "engine/base/handles.h"

namespace orvex {

/// What a read gives at the end of the data or after a failure; to `flush`, no byte to store.
inline constexpr int no_byte = -1;

using PositionWord = std::int32_t;
using Position = std::vector<PositionWord>;

/// The default tell and seek keep the offset into the buffer in the low byte of a layer's last
/// position word. That byte is theirs, and the buffer can be no larger than this.
inline constexpr std::size_t filter_buffer_size = 255;

class ZRFILE;

/// Closes a chain without touching the error state. Use `zrfclose` where the result matters.
struct StreamCloser {
  StreamCloser() = default;
  template <typename Layer>
  StreamCloser(std::default_delete<Layer>) {}
  void operator()(ZRFILE* stream) const;
};
using Stream = std::unique_ptr<ZRFILE, StreamCloser>;

enum class StreamFlag : std::uint16_t {
  open = 0x0001,
  altered = 0x0002,  ///< The buffer no longer mirrors the source.
  at_end = 0x0010,
  failed = 0x0020,
  dirty = 0x0080,  ///< The buffer holds bytes not yet passed on.
};
AVERIN_FLAG_BITS(StreamFlag);

class ZRFILE {
 public:
  struct Shape {
    std::size_t buffer_size = filter_buffer_size;
    std::size_t position_words = 1;
    /// Keeps the position words as they were at the start of the buffer; the default tell and seek
    /// need that.
    bool saves_position = true;
  };

  ZRFILE(ZRAPIH* context, Shape shape, Stream inner = nullptr);
  ZRFILE(const ZRFILE&) = delete;
  ZRFILE& operator=(const ZRFILE&) = delete;
  virtual ~ZRFILE() = default;

  /// Releases what this layer holds. By default it flushes a dirty buffer.
  virtual int close();
  /// Loads the buffer and delivers its first byte; else sets `at_end` or `failed` and gives -1.
  virtual int fill();
  /// Passes the buffer on, then stores `c` unless it is `no_byte`. A failure sets `failed`.
  virtual int flush(int c);
  /// Stores this layer's own words.
  virtual int tell(std::span<PositionWord> words);
  /// Restores this layer from the words, its own first. The inner layers are restored already.
  virtual int seek(std::span<const PositionWord> words);
  /// Answers as `zrufgatr` does, for a layer that knows its document better than the file system.
  virtual bool has_attributes() const { return false; }
  virtual int attributes(const std::string& parent, std::string_view filter_text,
                         AttributeMask request, ZRFATTR& answer);

  bool at_end() const { return flags.has(StreamFlag::at_end); }
  bool failed() const { return flags.has(StreamFlag::failed); }
  /// Bytes of the buffer that are delivered (or written), and that are still to be delivered.
  std::size_t used() const { return current - buffer.data(); }
  ByteView unread() const { return {current, read_end > current ? read_end : current}; }

  /// Ends a fill that left `count` bytes in the buffer by delivering the first. None means the end.
  int deliver(std::size_t count);
  /// End an operation with the flag set; both give -1.
  int end_data();
  int break_down();
  int break_down(Error error, Site who);
  void empty_buffer() { current = read_end = buffer.data(); }

  /// Saves this layer's words and the inner chain's position as those of the buffer's start.
  int save_position();

  ZRAPIH* const api;
  std::uint8_t* current = nullptr;    ///< The next byte to deliver, or the next free one.
  std::uint8_t* read_end = nullptr;   ///< Reading at or past this calls `fill`.
  std::uint8_t* write_end = nullptr;  ///< Writing at or past this calls `flush`.
  ByteSpan buffer;
  Flags<StreamFlag> flags = StreamFlag::open;
  Position position;  ///< This layer's own words: all the state that must survive a seek.
  Position saved;     ///< Its own words, then the inner chain's, at the start of the buffer.
  std::unique_ptr<ZRFILE> next;
  /// On a document's innermost layer: a use of its collection, given back when the chain closes.
  ZRBHANDLE collection = ZRBHANDLE::none;

 private:
  std::unique_ptr<std::uint8_t[]> storage_;
  bool saves_position_;
};

inline int zrfgetc(ZRFILE* stream) {
  return stream->current < stream->read_end ? *stream->current++ : stream->fill();
}

/// The byte, or -1.
inline int zrfputc(int c, ZRFILE* stream) {
  const auto byte = static_cast<std::uint8_t>(c);
  if (stream->current >= stream->write_end) return stream->flush(byte);
  stream->flags.set(StreamFlag::dirty);
  return *stream->current++ = byte;
}

/// Pushes a byte back, right after a read that delivered one.
inline void zrfungetc(int c, ZRFILE* stream) {
  *--stream->current = static_cast<std::uint8_t>(c);
  stream->flags.set(StreamFlag::altered);
}

// External filters call these, so they have C linkage.
extern "C" {

/// Flushes and closes every layer, and frees the chain whatever happens. 0, or -1.
int zrfclose(ZRFILE* stream);

/// The chain's position, of `zrftsize` words.
int zrftell(ZRFILE* stream, PositionWord* words);
int zrfseek(ZRFILE* stream, const PositionWord* words);
int zrftsize(const ZRFILE* stream);

/// The default tell and seek.
int zrfdtl(ZRFILE* layer, PositionWord* words);
int zrfdsk(ZRFILE* layer, const PositionWord* words);

/// The next byte, which stays unread; or -1.
int zrfpbuf(ZRFILE* stream);

/// Begins a filter's fill. Its position words, or null when there is nothing more to produce.
PositionWord* zrfbinit(ZRFILE* layer);
/// Ends it. Producing nothing is the end, or a failure when the context holds a read error.
int zrfbchk(ZRFILE* layer, std::size_t produced);

/// Begins a filter's flush. Its position words, or null.
PositionWord* zrfpbint(ZRFILE* layer);
/// Ends it: drops the first `consumed` bytes of the buffer, then stores `c` and returns it.
int zrfpbchk(int c, ZRFILE* layer, std::size_t consumed);

/// The number of whole items moved.
std::size_t zrfread(void* items, std::size_t item_size, std::size_t count, ZRFILE* stream);
std::size_t zrfwrite(const void* items, std::size_t item_size, std::size_t count, ZRFILE* stream);

}  // extern "C"

inline int zrfclose(Stream stream) { return zrfclose(stream.release()); }

/// The number of bytes read, short only at the end or after a failure.
std::size_t read_bytes(ZRFILE* stream, ByteSpan into);
bool write_bytes(ZRFILE* stream, ByteView data);

/// Takes all that the buffer holds, filling it first if need be; empty at the end. The view lasts
/// until the stream is next used.
ByteView read_block(ZRFILE* stream);
std::string read_rest(ZRFILE* stream);

/// Writes a text. 0, or 1 when a write failed.
int zrfputs(std::string_view text, ZRFILE* stream);

/// A layer with only the default operations.
Stream zrfbal(ZRAPIH* api, ZRFILE::Shape shape);

/// Streams over a copy of some bytes, for reading; they cannot tell or seek.
Stream zrfmemo(ZRAPIH* api, ByteView bytes);
inline Stream zrfstro(ZRAPIH* api, std::string_view text) { return zrfmemo(api, bytes_of(text)); }

/// Turn a word that stands for a stream into the stream, and back.
int zrfhlk(ZRAPIH* api, std::uintptr_t handle, ZRFILE*& stream);
int zrfhun(ZRAPIH* api, ZRFILE* stream, std::uintptr_t& handle);

}  // namespace orvex
