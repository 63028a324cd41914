// The postings file: for each term, in dictionary order, where it occurs.
//
//   first document number
//   its positions, each less the one before (-1 before the first)
//   then for each further document: 253, its number less the one before, its positions
//   252
//
// All numbers are `ZRVARINT`s and at least 1.
#pragma once

#include <cstdint>

#include "engine/base/integers.h"
#include "engine/store/occurrence.h"

namespace orvex {

namespace postings {
inline constexpr std::uint8_t next_document = 253;
inline constexpr std::uint8_t end_of_term = 252;

/// A marker byte as `zrihlin` gives it.
constexpr std::int32_t read_as(std::uint8_t marker) { return static_cast<std::int8_t>(marker); }
}  // namespace postings

/// Walks the occurrences of one term after another.
class PostingsReader {
 public:
  explicit PostingsReader(ZRFILE& file) : file_(file) {}

  /// A document numbered above `highest` is damage: the catalog has no record for it.
  void limit_documents(std::int32_t highest) { highest_document_ = highest; }

  /// Reads the first occurrence of the term at whose postings the stream stands. A term whose
  /// `documents` and `occurrences` the dictionary counts must end after as many; 0 when it does
  /// not count them.
  bool begin_term(std::int32_t documents = 0, std::int32_t occurrences = 0) {
    at_ = {};
    term_documents_ = documents;
    term_occurrences_ = occurrences;
    documents_read_ = 0;
    occurrences_read_ = 0;
    return read_document();
  }

  /// False at the end of the term, and when the postings are `damaged`.
  bool next() {
    const std::int32_t number = zrihlin(&file_);
    if (number > 0) return add_position(number);
    if (number == postings::read_as(postings::next_document)) return read_document();
    // A changed marker joins two documents or parts one, and a position that takes another's
    // byte, or gives one of its own, splits or joins positions: only their counts tell.
    damaged_ = number != postings::read_as(postings::end_of_term) ||
               (term_documents_ != 0 && documents_read_ != term_documents_) ||
               (term_occurrences_ != 0 && occurrences_read_ != term_occurrences_);
    return false;
  }

  const Occurrence& at() const { return at_; }
  /// Postings that end inside a term, or cannot be read, are damaged too.
  bool damaged() const { return damaged_; }

 private:
  bool read_document() {
    ++documents_read_;
    at_.position = -1;
    if (!add(at_.document, zrihlin(&file_))) return false;
    damaged_ = at_.document > highest_document_;
    return !damaged_ && add_position(zrihlin(&file_));
  }

  bool add_position(std::int32_t step) {
    ++occurrences_read_;
    return add(at_.position, step);
  }

  bool add(std::int32_t& number, std::int32_t step) {
    damaged_ = step < 1 || std::int64_t{number} + step > highest_position;
    if (!damaged_) number += step;
    return !damaged_;
  }

  ZRFILE& file_;
  Occurrence at_;
  std::int32_t term_documents_ = 0;
  std::int32_t documents_read_ = 0;
  std::int32_t term_occurrences_ = 0;
  std::int32_t occurrences_read_ = 0;
  std::int32_t highest_document_ = highest_position;
  bool damaged_ = false;
};

}  // namespace orvex
