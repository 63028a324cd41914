// The rank of a hit, from the occurrences that evaluation has counted into the query tree.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/search/query/parser.h"

namespace orvex {

/// By the query's method; the counts are cleared for the next hit.
std::uint32_t rank_of_hit(const ParsedQuery& query);

/// Ranks the hits of one query just as `rank_of_hit` does. Most statistical queries are a word
/// with its forms, ranked as one term, or an operator over such words: for those the terms' shares
/// of the weight are taken once, and the tree is not walked at each hit.
class HitRanker {
 public:
  /// The query must outlive the ranker.
  explicit HitRanker(const ParsedQuery& query);

  /// Whether the query is ranked as one term, whose score is the root's.
  bool ranks_as_one_term() const { return shape_ == Shape::one_term; }
  /// Whether it is ranked by its root's children as terms, from their scores alone.
  bool ranks_by_terms_of_root() const {
    return shape_ == Shape::operator_over_terms || shape_ == Shape::one_weighed_term;
  }

  /// Of a query ranked as one term, the ranks of the counts that most documents have: those below
  /// its size.
  std::span<const std::uint16_t> ranks_of_counts() const { return ranks_of_counts_; }
  /// Of a hit of a query ranked as one term, whose occurrences come to `count`.
  std::uint32_t rank_of_count(std::uint32_t count) const {
    if (count < ranks_of_counts_.size()) return ranks_of_counts_[count];
    terms_.front().node->score = count;
    return rank_of_other_hit();
  }

  /// Of the query's current hit.
  std::uint32_t rank_of_hit() const {
    if (shape_ == Shape::one_term) {
      ZRQNODE& term = *terms_.front().node;
      if (term.score < ranks_of_counts_.size())
        return ranks_of_counts_[std::exchange(term.score, 0)];
    }
    return rank_of_other_hit();
  }

 private:
  struct Term {
    ZRQNODE* node;
    /// Zero when the term cannot rank.
    std::uint32_t weight_share;
    /// Of its normaliser, which every hit divides by.
    std::uint64_t reciprocal;
  };
  /// An operator over terms of which one alone weighs anything ranks as that term.
  enum class Shape { any, one_term, operator_over_terms, one_weighed_term };

  /// Inlined, as a query of one word ranks every hit by it alone.
  [[gnu::always_inline]] std::uint32_t term_rank(const Term& term) const;
  std::uint32_t operator_rank() const;
  /// `operator_rank` where the terms weigh the same, as an operator over the words of a query
  /// mostly has them: the weights then cancel out of the average.
  [[gnu::always_inline]] std::uint32_t rank_of_equals() const;
  std::uint32_t rank_of_other_hit() const;
  /// Out of line, so that a count that the table holds is ranked with no stack frame.
  [[gnu::noinline]] std::uint32_t rank_of_untabled() const;
  void tabulate_ranks_of(const Term& term);

  const ParsedQuery& query_;
  Shape shape_ = Shape::any;
  std::vector<Term> terms_;
  Combination combination_ = Combination::strict;
  bool or_like_ = false;
  /// Whether the terms that weigh anything have one weight, at which their average cannot
  /// overflow, and the average is not quadratic.
  bool weights_cancel_ = false;
  std::uint32_t weighed_terms_ = 0;
  /// Of an operator that ranks as one of its terms, which one; the others' counts are cleared.
  std::size_t weighed_term_ = 0;
  std::vector<ZRQNODE*> weightless_;
  /// Of a query ranked as one term, the reported rank of each count that a document is likely to
  /// have, so that a common word ranks most hits with neither a division nor a call.
  std::vector<std::uint16_t> ranks_of_counts_;
};

/// Whether statistical ranking takes a node's operands as one term, so that they count into its
/// score and not their own.
bool pools_its_scores(const ZRQNODE& node);

}  // namespace orvex
