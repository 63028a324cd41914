// Finding the terms of a collection that a query word stands for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/search/query/tree.h"
#include "engine/store/dictionary/entry.h"
#include "engine/store/text/stop_words.h"

namespace orvex {

/// A collection's dictionary or its vocabulary B-tree. An entry with an empty word is the end.
class Vocabulary {
 public:
  virtual ~Vocabulary() = default;

  virtual KeyForm key_form() const = 0;
  /// The stop words, and the character classes with which the documents were cut.
  virtual const ZRSTOPSET& stop_set() const = 0;
  /// N, the number of documents; nothing when it cannot be read.
  virtual std::optional<std::int32_t> document_count() = 0;

  virtual Lookup find(ZRDCTENT& entry, std::string_view word, Zone zone) = 0;
  /// Steps to the next term, after describing the current one's postings when asked to.
  virtual bool step(ZRDCTENT& entry, TermPostings* postings) = 0;
  /// Whether the terms that follow the current one where it is stored read well, as far as they
  /// are read with it. Damage there could have hidden terms sought.
  virtual bool rest_is_sound() { return true; }
};

/// The words that a query word matches.
class TermPattern {
 public:
  /// A word with its scanner classes, among which may be marks for wildcards and truncation.
  TermPattern(std::string_view text, std::string_view classes, const ZRIVMTAB& tables);
  /// The numbers in a range, each after `prefix`.
  TermPattern(std::string_view prefix, NumberRange range, const ZRIVMTAB& tables);

  void allow_ending(std::string_view ending) { ending_ = ending; }
  void truncate() { truncated_ = true; }

  bool is_exact() const { return !numbers_ && !truncated_ && rest_.empty(); }
  /// Every match begins with this.
  const std::string& stem() const { return stem_; }
  std::string first_possible() const { return numbers_ ? stem_ + '0' : stem_; }
  /// Whether this word, or one that sorts after it, could match.
  bool reaches(std::string_view word) const;
  bool matches(std::string_view word) const;

 private:
  bool matches_number(std::string_view digits) const;

  const ZRIVMTAB& tables_;
  std::string stem_;
  std::string rest_;  ///< From the first wildcard on.
  std::string ending_;
  bool truncated_ = false;
  std::optional<NumberRange> numbers_;
};

/// Adds to `group` a term for each entry in the zones that matches; if there is none, a node that
/// says whether the word is absent or a stop word.
bool zrqtmadd(ZRAPIH* api, ZRSAREA& area, Vocabulary& vocabulary, const TermPattern& pattern,
              ZoneRanges zones, ZRQNODE& group);

/// The weight of a term that `documents` of `all_documents` hold: the rarer, the higher.
std::int32_t zrqlgidf(std::int32_t documents, std::int32_t all_documents, int method_weight);

}  // namespace orvex
