/*
 * Carries the reading filters from batch to buffer and the writing filters from buffer to the next
 * layer. A reading filter's fill calls produce, which appends to out, and hands that over in
 * pieces of one buffer. A writing filter's flush converts the buffered bytes into out and passes
 * them on. The remaining functions help single filters with options, translation and captured
 * text.
 */
#include "engine/index/filters/layers.h"

#include <algorithm>

#include "engine/base/character_sets.h"
#include "engine/base/file_stream.h"
#include "engine/store/text/captured_fields.h"

namespace orvex {

ReadingFilter::ReadingFilter(const FilterCall& call, Stream inner)
    : ZRFILE(call.api, call.shape(), std::move(inner)) {
  write_end = buffer.data();
}

StateField ReadingFilter::piece_field() const {
  constexpr unsigned first_bit = 28;
  return {position.size() - 1, first_bit, 32 - first_bit};
}

void ReadingFilter::set_state(StateField field, std::int64_t value) {
  // A field of 7 bits holds at most 127, so 200 is stored as 127 and a negative value as 0. The
  // neighbouring bits of the word are kept.
  const auto bits = static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, field.largest()));
  const auto others =
      static_cast<std::uint32_t>(position[field.word]) & ~(field.largest() << field.shift);
  position[field.word] = static_cast<PositionWord>(others | bits << field.shift);
}

int ReadingFilter::deliver_piece() {
  // A piece number beyond the batch yields zero bytes; without the limit, copy would throw for a
  // start past the end.
  const std::size_t start = std::min(piece_ * buffer.size(), out.size());
  return deliver(out.copy(reinterpret_cast<char*>(buffer.data()), buffer.size(), start));
}

int ReadingFilter::fill() {
  // The batch still has a piece to deliver, so nothing is read and only the piece number in the
  // saved position goes up.
  if ((piece_ + 1) * buffer.size() < out.size()) {
    ++piece_;
    PositionWord& told = saved[piece_field().word];
    told = static_cast<PositionWord>(told + (1U << piece_field().shift));
    return deliver_piece();
  }
  if (!zrfbinit(this)) return at_end() ? no_byte : break_down();
  // After a seek the number tells which piece to deliver of the batch that is made again: 2 starts
  // at two buffer lengths. It is cleared before produce runs.
  piece_ = state(piece_field());
  set_state(piece_field(), 0);
  out.clear();
  produce();
  // An empty batch is the end only if neither this layer nor the one beneath has failed.
  return out.empty() && (failed() || next->failed()) ? break_down() : deliver_piece();
}

int ReadingFilter::seek(std::span<const PositionWord> words) {
  // Without this, fill could go on with the next piece of the batch from before the seek.
  out.clear();
  return ZRFILE::seek(words);
}

void ReadingFilter::skip(std::uint64_t count) {
  // A seek replaces reading only for a count above one buffer, directly on a file, and with a
  // target inside it. In other cases, or if the seek fails, the bytes are read and dropped.
  auto* file = count > next->buffer.size() ? dynamic_cast<FileStream*>(next.get()) : nullptr;
  if (file && file->offset() + count <= static_cast<std::uint64_t>(zrrfsize(api, file->slot()))) {
    const ErrorKeeper keeper(api);
    if (file->seek_to(file->offset() + static_cast<Offset>(count)) == 0) return;
  }
  while (count > 0 && peek() != no_byte) {
    const std::size_t step = std::min<std::uint64_t>(count, next->unread().size());
    next->current += step;
    count -= step;
  }
}

void ReadingFilter::skip_past(int c) {
  for (int byte = get(); byte != c && byte != no_byte;) byte = get();
}

WritingFilter::WritingFilter(const FilterCall& call, Stream inner)
    : ZRFILE(call.api, call.shape(), std::move(inner)) {}

bool WritingFilter::pass_on() {
  if (failed() || !write_bytes(next.get(), bytes_of(out))) break_down();
  out.clear();
  return !failed();
}

int WritingFilter::flush(int c) {
  if (!zrfpbint(this)) return no_byte;
  for (const std::uint8_t byte : buffer.first(used())) convert(byte);
  zrfpbchk(no_byte, this, used());
  return pass_on() ? zrfpbchk(c, this, 0) : no_byte;
}

int WritingFilter::close() {
  flush(no_byte);
  // What convert held back must follow the last buffered byte, so flush comes first.
  finish();
  return pass_on() ? 0 : -1;
}

// A "/" with nothing behind it counts as the letter "/", so a caller can refuse it: "x/Ab/" gives
// "a/".
std::string option_letters(const FilterCall& call) {
  const std::string_view text = call.own_text();
  std::string letters;
  for (std::size_t slash = text.find('/'); slash != text.npos; slash = text.find('/', slash + 1)) {
    letters += static_cast<char>(slash + 1 < text.size() ? to_lower(text[slash + 1]) : '/');
  }
  return letters;
}

std::string with_position(std::string pattern, std::string_view position) {
  const std::size_t at = pattern.find('@');
  return at == pattern.npos ? pattern : pattern.replace(at, 1, position);
}

const TranslationTable& inward_table(CharacterSet set) { return tables_of(set)->inward; }

void append_translated(const TranslationTable& table, std::uint8_t c, std::string& out) {
  const std::uint8_t mapped = table.map[c];
  if (mapped == TranslationTable::starts_pair) {
    if (const auto* pair = table.match(text_of({&c, 1}))) out += pair->to;
  } else if (mapped != TranslationTable::no_equivalent) {
    out += static_cast<char>(mapped);
  }
}

void capture_text(ZRAPIH* api, std::string_view text) {
  constexpr int graphic_bits = 0x60;
  std::string characters(text);
  for (char& c : characters) {
    const auto byte = static_cast<std::uint8_t>(c);
    // True for 0x00 to 0x1F and 0x80 to 0x9F: a tab becomes a blank, while "A" (0x41) stays.
    if ((byte & graphic_bits) == 0 && byte != csi && byte != escape) c = ' ';
  }
  capture_characters(api, characters);
}

}  // namespace orvex
