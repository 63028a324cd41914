/*
 * Weighs a query tree from the leaves up, giving an operand its weight by document count and an
 * operator the least weight and the summed normalisers of its children; the collection's size is
 * read once, and a failed read is remembered and makes assign return nothing.
 */
#include "engine/search/query/weights.h"

#include <algorithm>
#include <limits>

namespace orvex {

std::int32_t TermWeights::of(const ZRQNODE& term) {
  if (!all_documents_ && !failed_) {
    all_documents_ = vocabulary_.document_count();
    failed_ = !all_documents_;
  }
  return zrqlgidf(term.documents, all_documents_.value_or(0), order_.method_weight);
}

std::optional<std::int32_t> TermWeights::assign(ZRQNODE& root) {
  const std::int32_t largest = order_.is_statistical() ? weigh(root) : 0;
  return failed_ ? std::nullopt : std::optional(largest);
}

std::int32_t TermWeights::weigh(ZRQNODE& node) {
  std::int32_t largest = 0;
  if (node.is_operand()) largest = node.term_weight = of(node);
  // Starts the minimum over the children: operands of 5 and 3 leave their operator with 3.
  if (!node.children.empty()) node.term_weight = std::numeric_limits<std::int32_t>::max();
  for (const Node& child : node.children) {
    largest = std::max(largest, weigh(*child));
    node.term_weight = std::min(node.term_weight, child->term_weight);
    node.normaliser += child->normaliser;
  }
  const bool counts_as_a_term =
      node.weight_once && (node.kind == NodeKind::any_of || node.kind == NodeKind::phrase ||
                           node.kind == NodeKind::near);
  if (order_.method == RankMethod::weighted && (node.is_operand() || counts_as_a_term)) {
    node.weight *= node.term_weight;
  }
  // An OR that counts once stands as one term, so its least weight replaces the largest below it.
  return node.weight_once && node.kind == NodeKind::any_of ? node.term_weight : largest;
}

}  // namespace orvex
