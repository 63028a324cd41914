// The rank of a query ranked as one term, against the walk over the whole tree.
#include "engine/search/evaluation/ranking.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using enum NodeKind;

struct Shape {
  NodeKind root;
  RankMethod method;
  int children;
  bool weight_once;
  bool ranked_as_one_term;
};

// A root with terms below it, counting into the root when the shape pools them.
struct Tree {
  ZRSAREA area{1 << 20};
  ParsedQuery query;

  Tree(const Shape& shape, std::int32_t term_weight, std::uint32_t normaliser,
       std::int32_t largest_weight) {
    query.root = std::make_unique<ZRQNODE>(area, shape.root);
    query.root->weight_once = shape.weight_once;
    query.root->term_weight = term_weight;
    query.root->normaliser = normaliser;
    for (int i = 0; i < shape.children; ++i) {
      auto& child = query.root->children.emplace_back(std::make_unique<ZRQNODE>(area, term));
      child->term_weight = term_weight + i;
      child->normaliser = normaliser + 3;
    }
    query.order.method = shape.method;
    query.largest_term_weight = largest_weight;
  }

  void count(std::uint32_t occurrences) {
    query.root->score = occurrences;
    for (const Node& child : query.root->children) child->score = occurrences / 2;
  }
};

TEST(OneTermRank, RanksAsTheWalkOverTheTreeDoes) {
  const Shape shapes[] = {
      {term, RankMethod::statistical, 0, false, true},
      {term, RankMethod::weighted, 0, false, true},
      {any_of, RankMethod::statistical, 2, true, true},
      {any_of, RankMethod::statistical, 3, false, false},
      {any_of, RankMethod::statistical, 0, true, false},
      {all_of, RankMethod::statistical, 2, true, false},
      {term, RankMethod::occurrences, 0, false, false},
      {term, RankMethod::none, 0, false, false},
      {absent, RankMethod::statistical, 0, false, false},
      {range, RankMethod::statistical, 1, true, false},
  };
  const struct {
    std::int32_t term_weight;
    std::uint32_t normaliser;
    std::int32_t largest_weight;
  } weights[] = {{7, 40, 9}, {1, 1, 1},  {9, 3, 9},  {1, 90000, 9000},
                 {5, 0, 9},  {5, 10, 0}, {0, 10, 9}, {-3, 10, 9}};
  // Counts above 200000 are ranked in blocks.
  const std::uint32_t counts[] = {0, 1, 37, 200000, 200001, 400000, 1234567, 4000000000U};
  for (const Shape& shape : shapes) {
    for (const auto& [term_weight, normaliser, largest_weight] : weights) {
      Tree fast(shape, term_weight, normaliser, largest_weight);
      Tree walked(shape, term_weight, normaliser, largest_weight);
      const auto one_term = OneTermRank::of(fast.query);
      ASSERT_EQ(one_term.has_value(), shape.ranked_as_one_term) << int(shape.root);
      if (!one_term) continue;
      for (const std::uint32_t count : counts) {
        fast.count(count);
        walked.count(count);
        EXPECT_EQ(one_term->rank_of_hit(), rank_of_hit(walked.query))
            << int(shape.root) << " " << term_weight << " " << normaliser << " " << count;
        EXPECT_EQ(fast.query.root->score, walked.query.root->score) << "cleared for the next hit";
      }
    }
  }
}

}  // namespace
}  // namespace orvex
