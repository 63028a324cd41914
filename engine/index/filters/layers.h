// What the built-in filters are made of.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/text.h"
#include "engine/base/translation.h"
#include "engine/index/filter_table.h"

namespace orvex {

/// Some bits of a layer's position words. Of the last word, bits 8 to 27 are the filter's.
struct StateField {
  std::size_t word;
  unsigned shift;
  unsigned width = 1;

  constexpr std::uint32_t largest() const { return 0xFFFFFFFFU >> (32 - width); }
};

/// A filter that makes its text in batches of about one buffer.
///
/// A batch depends only on the position words and on the input, so that a seek can make it again.
/// One that outgrows the buffer is delivered in pieces, numbered in the last word's top four bits;
/// a filter therefore never has to ask whether its next step will fit.
class ReadingFilter : public ZRFILE {
 public:
  ReadingFilter(const FilterCall& call, Stream inner);

  int fill() final;
  int seek(std::span<const PositionWord> words) override;

 protected:
  /// Appends a batch, of at most sixteen buffers, to `out`. An empty one is the end of the text.
  virtual void produce() = 0;

  /// Whether a batch should take another step. Most steps then still fit in one buffer.
  bool has_room() const { return out.size() < filter_buffer_size - usual_step; }

  int get() { return zrfgetc(next.get()); }
  int peek() { return next->current < next->read_end ? *next->current : zrfpbuf(next.get()); }
  /// Consumes the next byte if it is `c`.
  bool take(int c) { return peek() == c && get() == c; }
  /// Both stop at the end of the input. `skip_past` consumes the byte too.
  void skip(std::uint64_t count);
  void skip_past(int c);

  void put(int c) { out += static_cast<char>(c); }
  void put(std::string_view text) { out += text; }
  /// CSI and the parts: texts, and numbers in decimal.
  template <typename... Parts>
  void put_sequence(const Parts&... parts) {
    put(csi);
    (put_part(parts), ...);
  }

  std::uint32_t state(StateField field) const {
    return static_cast<std::uint32_t>(position[field.word]) >> field.shift & field.largest();
  }
  /// A value that the field cannot hold becomes the nearest that it can.
  void set_state(StateField field, std::int64_t value);

  std::string out;

 private:
  static constexpr std::size_t usual_step = 10;

  void put_part(std::string_view text) { put(text); }
  void put_part(std::integral auto number) { put(std::to_string(number)); }
  StateField piece_field() const;
  int deliver_piece();

  std::size_t piece_ = 0;
};

/// A filter that converts what is written to it.
class WritingFilter : public ZRFILE {
 public:
  WritingFilter(const FilterCall& call, Stream inner);

  int flush(int c) final;
  int close() final;

 protected:
  /// Both append to `out`; `finish` adds what was held back for want of a next byte.
  virtual void convert(std::uint8_t c) = 0;
  virtual void finish() = 0;

  std::string out;

 private:
  bool pass_on();
};

/// Puts a new layer on top of the chain.
template <typename Layer, typename... Arguments>
Layer& add_layer(const FilterCall& call, Stream& chain, Arguments&&... arguments) {
  auto owned =
      std::make_unique<Layer>(call, std::move(chain), std::forward<Arguments>(arguments)...);
  Layer& layer = *owned;
  chain = std::move(owned);
  return layer;
}

/// The option letters, in lower case, that follow each "/" of a filter's text.
std::string option_letters(const FilterCall& call);

/// The filter list of a list entry: the pattern, with the position in place of its first "@".
std::string with_position(std::string pattern, std::string_view position);

/// The table from an external character set to the internal one.
const TranslationTable& inward_table(CharacterSet set);
/// Appends what a byte on its own translates to, which may be nothing.
void append_translated(const TranslationTable& table, std::uint8_t c, std::string& out);

/// Adds to the field that is being captured. Bytes that a field cannot hold become blanks.
void capture_text(ZRAPIH* api, std::string_view text);

}  // namespace orvex
