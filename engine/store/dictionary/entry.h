// What looking a word up gives, in the dictionary and in the vocabulary B-tree alike.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "engine/store/key_form.h"

namespace orvex {

/// An entry of the dictionary or of the B-tree.
struct ZRDCTENT {
  static constexpr std::int32_t no_postings = std::numeric_limits<std::int32_t>::min();

  /// Empty past the last entry, where the zone is the highest there is.
  std::string word;
  Zone zone = 0;
  /// Where the term's postings begin in the postings file, or where the entry is in the B-tree.
  std::int32_t offset = 0;

  /// Counts, which only a dictionary has.
  std::int32_t documents = 0;
  std::int32_t occurrences = 0;
  std::int32_t most_in_one_document = 0;

  /// Only in the B-tree, where an entry stands for a term in one document.
  std::int32_t document = 0;

  Term term() const { return {word, zone}; }
  void set_to_end() { *this = {.zone = zones::highest_wide}; }
};

/// Unless it fails, a look-up leaves the entry at the first term that is not below the one sought.
enum class Lookup {
  failed = -1,
  /// Where the zone comes last in keys, the entry may be that of a higher zone.
  found = 0,
  /// The entry's word is longer and begins with the word sought.
  prefix = 1,
  absent = 2,
  stop_word = 3,
};

enum class NextEntry {
  failed = -1,
  end = 0,
  term = 1,
  /// A term like any other, at which reading could have begun.
  absolute_term = 2,
  stop_word = 3,
};

}  // namespace orvex
