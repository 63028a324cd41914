// Evaluation: each node of a query tree becomes a cursor over the documents that it matches.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/search/results/hits.h"

namespace orvex {

/// A match inside a document.
struct Span {
  std::int32_t position;
  std::int32_t extent;

  std::int64_t end() const { return std::int64_t{position} + extent; }
  friend auto operator<=>(const Span&, const Span&) = default;
};
using Spans = std::span<const Span>;

/// The positions of a document from `first` up to, but without, `limit`.
struct Stretch {
  std::int64_t first = 0;
  std::int64_t limit = std::int64_t{no_document} * 2;

  bool is_whole() const { return first == 0 && limit >= no_document; }
};

/// Takes the positions that make a document a hit. Null when nobody wants them.
using PositionList = std::vector<PositionRecord>*;

class Cursor {
 public:
  virtual ~Cursor() = default;

  /// Moves to the first matching document that is not below `target`; `no_document` at the end.
  std::int32_t zrsdcfnd(std::int32_t target) {
    return document_ >= target ? document_ : document_ = advance_to(target);
  }
  std::int32_t document() const { return document_; }
  /// Up to, but without, this number it matches just as it does the current document. A NOT can
  /// match all the numbers there are, which an operator around it must not try one by one.
  virtual std::int32_t run_end() { return document_ + 1; }

  /// False for what matches whole documents, such as NOT.
  virtual bool has_positions() const { return true; }
  /// The matches in the current document, in order. They last until the cursor moves.
  virtual Spans zrswdfnd() = 0;
  /// Those of the matches that begin before `limit`, in order, and perhaps some of the others
  /// after them. A phrase needs no more of a word than the next word's last match can follow.
  virtual Spans matches_before(std::int64_t /*limit*/) { return zrswdfnd(); }
  /// Counts the occurrences behind the matches in a stretch of the current document into the terms'
  /// scores, and lists their positions. No stretch is given twice.
  virtual void zrswdout(Stretch stretch, PositionList positions) = 0;

 private:
  virtual std::int32_t advance_to(std::int32_t target) = 0;

  std::int32_t document_ = 0;
};
using Cursors = std::vector<std::unique_ptr<Cursor>>;

/// The first document from `target` on that all the cursors match. They take each other's
/// documents as targets in turn; most operators have two children, which then do so without
/// counting how many agree.
inline std::int32_t first_common_document(const Cursors& cursors, std::int32_t target) {
  if (cursors.size() == 2) {
    Cursor& first = *cursors.front();
    Cursor& second = *cursors.back();
    if (target == no_document) return target;
    for (target = first.zrsdcfnd(target); target != no_document;) {
      const std::int32_t found = second.zrsdcfnd(target);
      if (found == target || found == no_document) return found;
      if ((target = first.zrsdcfnd(found)) == found) return found;
    }
    return target;
  }
  for (std::size_t agreed = 0, i = 0; agreed < cursors.size() && target != no_document;) {
    const std::int32_t found = cursors[i]->zrsdcfnd(target);
    agreed = found == target ? agreed + 1 : 1;
    target = found;
    if (++i == cursors.size()) i = 0;
  }
  return target;
}

inline std::int32_t common_run_end(const Cursors& cursors) {
  std::int32_t end = no_document;
  for (const auto& cursor : cursors) end = std::min(end, cursor->run_end());
  return end;
}

/// The matches from the first that begins at `position` or later. Whether the search goes left or
/// right is a coin toss that a branch would often lose, so each step only picks an address.
inline Spans from_position(Spans spans, std::int64_t position) {
  if (spans.empty()) return spans;
  const Span* first = spans.data();
  for (std::size_t count = spans.size(); count > 1;) {
    const std::size_t half = count / 2;
    first = first[half - 1].position < position ? first + half : first;
    count -= half;
  }
  first += first->position < position;
  return {first, spans.data() + spans.size()};
}

/// Of the matches, the place of the first that begins at `position` or later, where the one at
/// `known` begins before it. The next few are looked at one by one first, as in a stretch of a
/// document taken after another they mostly hold it.
inline std::size_t place_after(Spans spans, std::size_t known, std::int64_t position) {
  constexpr std::size_t looked_at = 4;
  const std::size_t near_end = std::min(spans.size(), known + looked_at);
  std::size_t place = known + 1;
  while (place < near_end && spans[place].position < position) ++place;
  if (place == near_end && place < spans.size())
    place = spans.size() - from_position(spans.subspan(place), position).size();
  return place;
}

/// Merges `more` into `spans`, both in order, so that they stay in order: equal spans already there
/// stay first.
void merge_into(std::vector<Span>& spans, Spans more);

/// `zrswdout` for a cursor whose matches are single words.
void count_words(Spans words, Stretch stretch, std::uint32_t& score, PositionList positions);

}  // namespace orvex
