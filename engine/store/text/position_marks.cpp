/*
 * Collects the position marks of a document and packs them into one block. Each mark is stored as
 * its distance from the mark before, followed by its numbers and, on request, the stream position.
 * The first mark fixes how many of each there are, since the block's header states this once for
 * all. Marks are appended in order of position, and zricmedc then builds the block; the first
 * failure is kept and makes later calls fail too.
 */
#include "engine/store/text/position_marks.h"

#include <limits>

#include "engine/base/integers.h"
#include "engine/base/text.h"

namespace orvex {
namespace {

constexpr Site end_site{876};
constexpr Site mark_site{877};

constexpr std::uint8_t block_version = 1;
constexpr std::size_t most_words_in_mark = 254;
constexpr std::size_t largest_block = 32767;
constexpr std::size_t largest_mark_area = 0xFFFF;
constexpr std::size_t area_step = 1024;
constexpr std::size_t block_header_size = 5;
constexpr std::size_t largest_varint = 5;

/// Takes the numbers, separated by ";", off the front of the text.
std::vector<std::int32_t> zricmatb(std::string_view& text) {
  std::vector<std::int32_t> numbers;
  // Text that begins otherwise has no numbers and is left whole, as with a mark of "?" alone;
  // "12;34?" gives 12 and 34 and leaves "?".
  if (text.empty() || !(is_digit(text.front()) || text.front() == '-')) return numbers;
  do {
    text.remove_prefix(zrufscnl(text, "", numbers.emplace_back()));
  } while (take_prefix(text, ';'));
  return numbers;
}

}  // namespace

PositionMarks::PositionMarks(ZRFILE& document, MarkArea& area)
    : document_(document), area_(area), area_start_(4 * zrftsize(&document) + block_header_size) {}

int PositionMarks::zricmpmk(std::string_view text, std::int32_t position) {
  // The error was raised when it first occurred, so it is not raised again here.
  if (failure_ != Error::none) return -1;
  failure_ = append(text, position);
  return failure_ == Error::none ? 0 : fail(document_.api, failure_, mark_site);
}

Error PositionMarks::append(std::string_view text, std::int32_t position) {
  if (position < last_position_) return Error::bad_argument;
  const auto numbers = zricmatb(text);
  Position stream_position(take_prefix(text, '?') ? zrftsize(&document_) : 0);
  const Shape shape{numbers.size(), stream_position.size()};
  if (shape.numbers > most_words_in_mark || shape.position_words > most_words_in_mark) {
    return Error::busy;
  }
  if (!shape_) shape_ = shape;
  if (shape != *shape_ || !text.empty()) return Error::syntax;
  if (count_ == std::numeric_limits<std::uint16_t>::max()) return Error::busy;
  const std::size_t mark_bytes = 4 * (shape.numbers + shape.position_words) + largest_varint;
  // Room and stream position are settled before the first byte is written, so a failure leaves no
  // partial mark behind.
  if (const Error error = make_room(mark_bytes); error != Error::none) return error;
  if (!stream_position.empty() && zrftell(&document_, stream_position.data()) != 0) {
    return Error::cannot_seek;
  }

  ByteWriter out(marks_);
  write_varint(out, position - last_position_);
  for (const auto number : numbers) out.i32(number);
  for (const auto word : stream_position) out.i32(word);
  last_position_ = position;
  ++count_;
  return Error::none;
}

Error PositionMarks::make_room(std::size_t mark_bytes) {
  // Reckons with the longest distance, however short it turns out. With a size of 1024, a start of
  // 13, 1000 bytes of marks and 21 for the new one, 1034 are needed and the size becomes 2048.
  std::size_t size = area_.size;
  while (size < area_start_ + marks_.size() + mark_bytes) size += area_step;
  // Must come before the cast, which would cut a larger size to 16 bits.
  if (size > largest_mark_area) return Error::no_memory;
  area_.size = static_cast<std::uint16_t>(size);
  return Error::none;
}

int PositionMarks::zricmedc(Bytes& block) const {
  block.clear();
  if (failure_ != Error::none) return fail(document_.api, failure_, mark_site);
  // Without marks the block stays empty, with no header, and this is a success.
  if (!shape_) return 0;
  ByteWriter out(block);
  out.u8(block_version);
  out.u8(static_cast<std::uint8_t>(shape_->numbers));
  out.u8(static_cast<std::uint8_t>(shape_->position_words));
  out.u16(count_);
  out.bytes(marks_);
  const bool fits = block.size() <= largest_block && block.size() < area_.size;
  return fits ? 0 : fail(document_.api, Error::too_long, end_site);
}

}  // namespace orvex
