// What the index records about a word: the zone it stands in, the document and the position.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvex {

/// The number of a part of a document. A catalog field is the zone with the field's id.
using Zone = std::uint16_t;

namespace zones {
constexpr Zone lowest = 2;
constexpr Zone name = 3;
/// Holds one entry for each document, whose position is the document's length.
constexpr Zone length = 26;
constexpr Zone first_date = 27;
/// Holds one entry for each document, whose position is the document's date.
constexpr Zone date = 31;
/// The default zone of a document's text, and the lowest that markup can name.
constexpr Zone text = 32;
constexpr Zone highest_narrow = 254;
constexpr Zone highest_wide = 64010;
}  // namespace zones

/// The word whose positions are the numeric values of a zone.
constexpr std::string_view value_word = "\b";
/// Takes the place of `value_word` in the date zone.
constexpr std::string_view date_word = "N";
constexpr std::size_t longest_word = 250;

struct Occurrence {
  std::int32_t document = 0;
  std::int32_t position = 0;

  friend auto operator<=>(const Occurrence&, const Occurrence&) = default;
};

/// Lies beyond every real document.
constexpr std::int32_t no_document = 0x7FFFFFFF;
/// Positions are stored plus one, which must still fit.
constexpr std::int32_t highest_position = 0x7FFFFFFE;

/// Takes the words that the index-time machine finds.
class WordSink {
 public:
  virtual ~WordSink() = default;

  /// Adds one entry for each zone. Returns 0, or -1 with the error set.
  virtual int zriscnd(std::span<const Zone> zones, std::string_view word, Occurrence at) = 0;
};

}  // namespace orvex
