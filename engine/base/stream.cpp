#include "engine/base/stream.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace orvex {
namespace {

constexpr Site refill_site{542};
constexpr Site pass_on_site{543};
constexpr Site default_tell_site{544};
constexpr Site default_seek_site{545};
constexpr Site close_site{1465};
constexpr Site tell_site{1466};
constexpr Site seek_site{1467};
constexpr Site size_site{1468};
constexpr Site unsupported_site{1469};
constexpr Site handle_to_stream_site{1473};
constexpr Site stream_to_handle_site{1474};

constexpr PositionWord buffer_offset_bits = 0xFF;
// A byte can be pushed back even in front of a buffer that a seek has just loaded.
constexpr std::size_t push_back_room = 1;

class MemoryStream final : public ZRFILE {
 public:
  MemoryStream(ZRAPIH* context, ByteView bytes) : ZRFILE(context, {bytes.size(), 0, false}) {
    read_end = std::ranges::copy(bytes, buffer.data()).out;
    write_end = buffer.data();
  }

  int fill() override { return end_data(); }
};

// A missing stream has no context of its own to take the error.
int refuse(const ZRFILE* stream, Site who) {
  ZRERR unrecorded;
  ZRERR* state = stream ? stream->api : zrgapih;
  return refuse_argument(state ? state : &unrecorded, stream ? 2 : 1, who);
}

bool is_closed(ZRFILE* layer, Site who) {
  if (layer->flags.has(StreamFlag::open)) return false;
  zreserr(layer->api, Error::stream_closed, who);
  return true;
}

}  // namespace

void StreamCloser::operator()(ZRFILE* stream) const {
  const ErrorKeeper keeper(stream->api);
  zrfclose(stream);
}

ZRFILE::ZRFILE(ZRAPIH* context, Shape shape, Stream inner)
    : api(context),
      position(shape.position_words),
      next(inner.release()),
      storage_(std::make_unique_for_overwrite<std::uint8_t[]>(push_back_room + shape.buffer_size)),
      saves_position_(shape.saves_position && shape.position_words > 0) {
  buffer = {storage_.get() + push_back_room, shape.buffer_size};
  empty_buffer();
  write_end = buffer.data() + buffer.size();
  saved.resize(position.size() + (next ? zrftsize(next.get()) : 0));
}

int ZRFILE::close() {
  if (!flags.has(StreamFlag::dirty)) return 0;
  flush(no_byte);
  return failed() ? -1 : 0;
}

int ZRFILE::fill() { return fail(api, Error::unsupported, unsupported_site); }
int ZRFILE::flush(int) { return fail(api, Error::unsupported, unsupported_site); }

int ZRFILE::tell(std::span<PositionWord> words) {
  if (!saves_position_) return fail(api, Error::unsupported, unsupported_site);
  return zrfdtl(this, words.data());
}

int ZRFILE::seek(std::span<const PositionWord> words) {
  if (!saves_position_) return fail(api, Error::unsupported, unsupported_site);
  return zrfdsk(this, words.data());
}

int ZRFILE::attributes(const std::string&, std::string_view, AttributeMask, ZRFATTR&) {
  return fail(api, Error::unsupported, unsupported_site);
}

int ZRFILE::deliver(std::size_t count) {
  current = buffer.data();
  read_end = current + count;
  return count == 0 ? end_data() : *current++;
}

int ZRFILE::end_data() {
  flags.set(StreamFlag::at_end);
  read_end = current;
  return no_byte;
}

int ZRFILE::break_down() {
  flags.set(StreamFlag::failed);
  read_end = current;
  return no_byte;
}

int ZRFILE::break_down(Error error, Site who) {
  zreserr(api, error, who);
  return break_down();
}

int ZRFILE::save_position() {
  std::ranges::copy(position, saved.begin());
  return next && saved.size() > position.size() ? zrftell(next.get(), &saved[position.size()]) : 0;
}

int zrfclose(ZRFILE* stream) {
  if (!stream) return refuse(stream, close_site);
  const std::unique_ptr<ZRFILE> chain(stream);
  ZRAPIH* api = stream->api;
  std::optional<ZRERR> failure;
  if (stream->flags.has(StreamFlag::dirty)) {
    stream->flush(no_byte);
    if (stream->failed()) failure = *api;
  }
  for (ZRFILE* layer = stream; layer; layer = layer->next.get()) {
    if (layer->close() != 0) failure = *api;
    if (layer->collection != ZRBHANDLE::none) zrbhudec(api, layer->collection);
    layer->flags = {};
  }
  if (failure) zressav(api, *failure);
  return failure ? -1 : 0;
}

int zrftell(ZRFILE* stream, PositionWord* words) {
  if (!stream || !words) return refuse(stream, tell_site);
  const std::size_t own = stream->position.size();
  if (const int result = stream->tell({words, own}); result != 0) return result;
  if (stream->next) std::copy(stream->saved.begin() + own, stream->saved.end(), words + own);
  return 0;
}

int zrfseek(ZRFILE* stream, const PositionWord* words) {
  if (!stream || !words) return refuse(stream, seek_site);
  const std::size_t own = stream->position.size();
  if (stream->next) {
    if (const int result = zrfseek(stream->next.get(), words + own); result != 0) return result;
    std::copy(words + own, words + stream->saved.size(), stream->saved.begin() + own);
  }
  return stream->seek({words, static_cast<std::size_t>(zrftsize(stream))});
}

int zrftsize(const ZRFILE* stream) {
  if (!stream) return refuse(stream, size_site);
  std::size_t words = 0;
  for (; stream; stream = stream->next.get()) words += stream->position.size();
  return static_cast<int>(words);
}

int zrfdtl(ZRFILE* layer, PositionWord* words) {
  if (is_closed(layer, default_tell_site)) return -1;
  PositionWord& last = std::copy_n(layer->saved.begin(), layer->position.size(), words)[-1];
  last = (last & ~buffer_offset_bits) | (layer->used() & buffer_offset_bits);
  return 0;
}

int zrfdsk(ZRFILE* layer, const PositionWord* words) {
  if (is_closed(layer, default_seek_site)) return -1;
  std::copy_n(words, layer->position.size(), layer->position.begin());
  std::ranges::copy(layer->position, layer->saved.begin());
  const int consumed = layer->position.back() & buffer_offset_bits;
  layer->position.back() -= consumed;
  layer->empty_buffer();
  layer->flags.clear(StreamFlag::at_end | StreamFlag::failed);
  if (consumed == 0) zrfpbuf(layer);
  for (int i = 0; i < consumed; ++i) {
    if (zrfgetc(layer) == no_byte) return -1;
  }
  return 0;
}

int zrfpbuf(ZRFILE* stream) {
  const int c = zrfgetc(stream);
  if (c != no_byte) *--stream->current = static_cast<std::uint8_t>(c);
  return c;
}

PositionWord* zrfbinit(ZRFILE* layer) {
  if (is_closed(layer, refill_site)) return nullptr;
  layer->read_end = layer->current;
  // Past the end the saved position must go on describing the last buffer, for a tell to be right.
  if (layer->at_end() || layer->failed() || layer->save_position() != 0) return nullptr;
  layer->empty_buffer();
  return layer->position.data();
}

int zrfbchk(ZRFILE* layer, std::size_t produced) {
  if (produced > 0 || zregerr(layer->api) != Error::cannot_read) return layer->deliver(produced);
  layer->empty_buffer();
  return layer->break_down();
}

PositionWord* zrfpbint(ZRFILE* layer) {
  if (is_closed(layer, pass_on_site)) return nullptr;
  std::ranges::copy(layer->position, layer->saved.begin());
  return layer->position.data();
}

int zrfpbchk(int c, ZRFILE* layer, std::size_t consumed) {
  const std::size_t kept = layer->used() - consumed;
  std::memmove(layer->buffer.data(), layer->buffer.data() + consumed, kept);
  layer->current = layer->buffer.data() + kept;
  layer->flags.set(StreamFlag::dirty, kept > 0);
  return c == no_byte ? no_byte : zrfputc(c, layer);
}

std::size_t zrfread(void* items, std::size_t item_size, std::size_t count, ZRFILE* stream) {
  if (item_size == 0) return count;
  return read_bytes(stream, {static_cast<std::uint8_t*>(items), item_size * count}) / item_size;
}

std::size_t zrfwrite(const void* items, std::size_t item_size, std::size_t count, ZRFILE* stream) {
  const ByteView data{static_cast<const std::uint8_t*>(items), item_size * count};
  std::size_t done = 0;
  while (done < data.size()) {
    if (zrfputc(data[done], stream) == no_byte) return done / item_size;
    const std::size_t room = std::max<std::ptrdiff_t>(stream->write_end - stream->current, 0);
    const ByteView run = data.subspan(done + 1, std::min(room, data.size() - done - 1));
    stream->current = std::ranges::copy(run, stream->current).out;
    done += run.size() + 1;
  }
  return count;
}

std::size_t read_bytes(ZRFILE* stream, ByteSpan into) {
  std::size_t done = 0;
  while (done < into.size() && zrfpbuf(stream) != no_byte) {
    const std::size_t count = std::min(stream->unread().size(), into.size() - done);
    std::memcpy(into.data() + done, stream->current, count);
    stream->current += count;
    done += count;
  }
  return done;
}

bool write_bytes(ZRFILE* stream, ByteView data) {
  return zrfwrite(data.data(), 1, data.size(), stream) == data.size();
}

ByteView read_block(ZRFILE* stream) {
  if (zrfpbuf(stream) == no_byte) return {};
  const ByteView block = stream->unread();
  stream->current += block.size();
  return block;
}

std::string read_rest(ZRFILE* stream) {
  std::string text;
  for (ByteView block; !(block = read_block(stream)).empty();) text += text_of(block);
  return text;
}

int zrfputs(std::string_view text, ZRFILE* stream) {
  return write_bytes(stream, bytes_of(text)) ? 0 : 1;
}

Stream zrfbal(ZRAPIH* api, ZRFILE::Shape shape) { return std::make_unique<ZRFILE>(api, shape); }

Stream zrfmemo(ZRAPIH* api, ByteView bytes) { return std::make_unique<MemoryStream>(api, bytes); }

int zrfhlk(ZRAPIH* api, std::uintptr_t handle, ZRFILE*& stream) {
  if (!api) return no_context;
  if (handle == 0) return fail(api, Error::bad_argument, handle_to_stream_site);
  stream = reinterpret_cast<ZRFILE*>(handle);  // NOLINT(performance-no-int-to-ptr)
  return 0;
}

int zrfhun(ZRAPIH* api, ZRFILE* stream, std::uintptr_t& handle) {
  if (!api) return no_context;
  if (!stream) return fail(api, Error::bad_argument, stream_to_handle_site);
  handle = reinterpret_cast<std::uintptr_t>(stream);
  return 0;
}

}  // namespace orvex
