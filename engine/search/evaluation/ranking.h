// The rank of a hit, from the occurrences that evaluation has counted into the query tree.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/search/query/parser.h"

namespace orvex {

/// By the query's method; the counts are cleared for the next hit.
std::uint32_t rank_of_hit(const ParsedQuery& query);

/// The statistical rank of a query whose root is ranked as one term, as a single word with its
/// forms is: the same as `rank_of_hit`, with the term's share of the weight taken once, not at
/// every hit.
class OneTermRank {
 public:
  /// Nothing unless the query is ranked so.
  static std::optional<OneTermRank> of(const ParsedQuery& query);

  std::uint32_t rank_of_hit() const;

 private:
  OneTermRank(ZRQNODE& term, std::uint32_t weight) : term_(&term), weight_(weight) {}

  ZRQNODE* term_;
  /// Zero when the term cannot rank.
  std::uint32_t weight_;
};

/// Whether statistical ranking takes a node's operands as one term, so that they count into its
/// score and not their own.
bool pools_its_scores(const ZRQNODE& node);

}  // namespace orvex
