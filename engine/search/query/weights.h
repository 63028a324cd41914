// Term weights for statistical ranking.
#pragma once

#include <optional>

#include "engine/search/query/terms.h"

namespace orvex {

class TermWeights {
 public:
  TermWeights(Vocabulary& vocabulary, const ResultOrder& order)
      : vocabulary_(vocabulary), order_(order) {}

  std::int32_t of(const ZRQNODE& term);

  /// Gives the nodes of a finished tree their weights, and returns the largest that counts by
  /// itself. Nothing when the collection's size could not be read.
  std::optional<std::int32_t> assign(ZRQNODE& root);

 private:
  std::int32_t weigh(ZRQNODE& node);

  Vocabulary& vocabulary_;
  const ResultOrder& order_;
  std::optional<std::int32_t> all_documents_;
  bool failed_ = false;
};

}  // namespace orvex
