// The rank of a hit, from the occurrences that evaluation has counted into the query tree.
#pragma once

#include <cstdint>

#include "engine/search/query/parser.h"

namespace orvex {

/// By the query's method; the counts are cleared for the next hit.
std::uint32_t rank_of_hit(const ParsedQuery& query);

/// Whether statistical ranking takes a node's operands as one term, so that they count into its
/// score and not their own.
bool pools_its_scores(const ZRQNODE& node);

}  // namespace orvex
