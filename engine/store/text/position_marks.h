// Position marks: numbers that a document's markup ties to word positions, such as the page on
// which a word stands. They are kept in the binary field of the document's catalog record:
//
//   1 byte    1
//   1 byte    n, numbers in each mark
//   1 byte    w, stream position words in each mark
//   2 bytes   number of marks
//   and for each mark:
//   ZRVARINT  word position less that of the mark before (-1 before the first)
//   4n bytes  the numbers
//   4w bytes  where the document stream stood
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/base/stream.h"

namespace orvex {

/// Where the marks of a document are gathered. It serves one document after another, and only
/// grows, by 1024 bytes at a time; a block must be smaller than it.
struct MarkArea {
  /// 0 until the first mark.
  std::uint16_t size = 0;
};

/// The marks of one document.
class PositionMarks {
 public:
  PositionMarks(ZRFILE& document, MarkArea& area);
  PositionMarks(const PositionMarks&) = delete;
  PositionMarks& operator=(const PositionMarks&) = delete;

  /// Puts a mark. Its text is numbers separated by ";", and a closing "?" when the stream position
  /// is wanted; all marks must have the same shape. The first failure spoils the whole block.
  int zricmpmk(std::string_view text, std::int32_t position);

  /// Ends the document. The block is empty when there was no mark.
  int zricmedc(Bytes& block) const;

 private:
  struct Shape {
    std::size_t numbers = 0;
    std::size_t position_words = 0;

    friend bool operator==(const Shape&, const Shape&) = default;
  };

  Error append(std::string_view text, std::int32_t position);
  Error make_room(std::size_t mark_bytes);

  ZRFILE& document_;
  MarkArea& area_;
  /// Before the block, the area keeps the document stream's position.
  std::size_t area_start_;
  std::optional<Shape> shape_;
  Bytes marks_;
  std::uint16_t count_ = 0;
  std::int32_t last_position_ = -1;
  Error failure_ = Error::none;
};

}  // namespace orvex
