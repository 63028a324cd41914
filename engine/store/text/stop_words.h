// The stop-word set: the words that a collection leaves out of its index, together with the
// character classes that come from the same file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/text/character_classes.h"

namespace orvex {

/// Comes from a stop file, or from the dictionary that was built with one.
struct ZRSTOPSET {
  /// When the stop file had last been changed.
  std::uint32_t file_time = 0;
  std::string file_name;
  /// The filter list through which the stop file is read.
  std::string filter = "s";
  /// The configuration's OPT value.
  std::string options;

  /// In upper case, in the order of the file.
  std::vector<std::string> words;
  std::vector<ClassOverride> overrides;
  /// From a dictionary; else built from `overrides` by the first text machine.
  std::optional<ZRIVMTAB> tables;
  /// The dictionary's whole tables block; empty for a set from a stop file.
  Bytes stored_block;

  /// The hash: the heads of the buckets, then the link of each word. Words count from 1.
  std::vector<std::uint16_t> cells;
};

/// Builds the hash. Returns its size in bytes, which is 0 without words. A word listed twice is
/// error 12, and is added to `duplicates` when that is given.
int zrdswacc(ZRAPIH* api, ZRSTOPSET& set, std::vector<std::string>* duplicates = nullptr);

inline constexpr std::size_t stop_word_buckets = 1031;

inline std::size_t stop_word_bucket(std::string_view word) {
  std::uint16_t sum = 0;
  for (const char byte : word) sum += static_cast<std::int8_t>(byte);
  return sum % stop_word_buckets;
}

/// Is this word, in upper case, a stop word?
inline bool zruswis(const ZRSTOPSET& set, std::string_view word) {
  if (set.cells.empty()) return false;
  for (auto n = set.cells[stop_word_bucket(word)]; n != 0; n = set.cells[stop_word_buckets + n]) {
    if (set.words[n - 1] == word) return true;
  }
  return false;
}

}  // namespace orvex
