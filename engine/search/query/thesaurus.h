// Reading a thesaurus: related terms of a word, and other endings for it.
//
// Numbers are big-endian, and an offset of -1 is none:
//
//   header        longest term (2)   length table (4)   root of the ending tree (4)
//   length table  count (2), then for each term length from 1 the root of its tree (4)
//   tree node     512 bytes: count (2), first child (4), then entries in key order:
//                 key (6)   record (4)   child for the keys above (4)
//   record        next with this key (4)   term list (4)   unused (8)   length (2)   text
//   term list     count (2), then the records of the terms (4 each)
//
// Term trees are keyed by a hash of the term; the ending tree is ordered by its records' texts.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/record_file.h"

namespace orvex {

using ThesaurusKey = std::array<std::uint8_t, 6>;

/// The key of a term in lower case.
ThesaurusKey zrhs_val(std::string_view term);

class Thesaurus {
 public:
  /// Nothing, with the error set, when the file cannot be read or is no thesaurus.
  static std::optional<Thesaurus> open(ZRAPIH* api, const std::string& path);

  /// Add to `forms` those it lacks: the word's related terms; the word with each alternative to its
  /// longest known ending. What cannot be read counts as no terms.
  void zrqtsyn(std::string_view word, std::vector<std::string>& forms) const;
  void zrqtsuf(std::string_view word, std::vector<std::string>& forms) const;

 private:
  struct Record {
    std::int32_t next;
    std::int32_t terms;
    std::string text;
  };
  /// How what is sought compares with an entry; nothing when that cannot be told.
  using Comparison = std::function<std::optional<int>(ByteView key, std::int32_t record)>;

  Bytes read(std::int32_t offset, std::size_t size) const;
  std::optional<Record> record_at(std::int32_t offset) const;
  std::optional<Record> search(std::int32_t node, const Comparison& compare) const;
  void add_terms(const Record& record, std::string_view prefix,
                 std::vector<std::string>& forms) const;

  RecordFile file_;
  std::int32_t ending_root_ = -1;
  std::vector<std::int32_t> roots_;
};

}  // namespace orvex
