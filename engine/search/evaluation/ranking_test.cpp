// Ranks worked out by a ranker prepared for the query, against the walk over the whole tree.
#include "engine/search/evaluation/ranking.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace orvex {
namespace {

using enum NodeKind;

struct Weights {
  std::int32_t term_weight;
  std::uint32_t normaliser;
  std::int32_t largest_weight;
};

// Builds the same tree twice: one copy is ranked by the ranker, the other by the walk.
class Tree {
 public:
  Tree(RankMethod method, std::int32_t largest_weight) {
    query.order.method = method;
    query.largest_term_weight = largest_weight;
  }

  ZRQNODE& node(NodeKind kind, ZRQNODE* parent = nullptr) {
    Node made = std::make_unique<ZRQNODE>(area_, kind);
    ZRQNODE& added = *made;
    (parent ? parent->children.emplace_back(std::move(made)) : query.root = std::move(made));
    nodes_.push_back(&added);
    return added;
  }
  // Every node its own occurrences, so that a score that counts where it should not shows.
  void count(std::uint32_t occurrences) {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
      nodes_[i]->score = static_cast<std::uint32_t>(occurrences / (i + 1) + i);
  }
  std::vector<std::uint32_t> scores() const {
    std::vector<std::uint32_t> scores;
    for (const ZRQNODE* node : nodes_) scores.push_back(node->score);
    return scores;
  }

  ParsedQuery query;

 private:
  ZRSAREA area_{1 << 20};
  std::vector<ZRQNODE*> nodes_;
};

// A term with weights that differ a little by its place, as a tree's terms do.
ZRQNODE& term_in(Tree& tree, ZRQNODE* parent, const Weights& weights, int place) {
  ZRQNODE& term = tree.node(NodeKind::term, parent);
  term.term_weight = weights.term_weight + place;
  term.normaliser = weights.normaliser == 0 ? 0 : weights.normaliser + 3 * place;
  term.weight = static_cast<std::uint16_t>(1 + place % 3);
  return term;
}

// An OR of forms, ranked as one term with its terms' least weight and their normalisers' sum.
ZRQNODE& word_in(Tree& tree, ZRQNODE* parent, const Weights& weights, int forms, int place) {
  ZRQNODE& word = tree.node(any_of, parent);
  word.weight_once = true;
  word.term_weight = weights.term_weight + place;
  word.normaliser = weights.normaliser == 0 ? 0 : weights.normaliser * 2 + place;
  word.weight = static_cast<std::uint16_t>(2 + place);
  for (int form = 0; form < forms; ++form) term_in(tree, &word, weights, form);
  return word;
}

// Builds a part of a tree under a parent, or as the root when there is none.
using Build = std::function<void(Tree&, ZRQNODE*, const Weights&)>;

Build term_at(int place) {
  return [place](Tree& t, ZRQNODE* parent, const Weights& w) { term_in(t, parent, w, place); };
}

Build word_at(int forms, int place) {
  return [forms, place](Tree& t, ZRQNODE* parent, const Weights& w) {
    word_in(t, parent, w, forms, place);
  };
}

Build node(NodeKind kind, std::vector<Build> children = {},
           Combination combination = Combination::strict) {
  return [=](Tree& t, ZRQNODE* parent, const Weights& w) {
    ZRQNODE& made = t.node(kind, parent);
    made.combination = combination;
    for (const Build& child : children) child(t, &made, w);
  };
}

Build weighted_range(std::uint16_t weight) {
  return
      [weight](Tree& t, ZRQNODE* parent, const Weights&) { t.node(range, parent).weight = weight; };
}

// A part built under a parent, with another weight.
Build weighing(std::uint16_t weight, Build build) {
  return [=](Tree& t, ZRQNODE* parent, const Weights& w) {
    build(t, parent, w);
    parent->children.back()->weight = weight;
  };
}

struct Shape {
  std::string name;
  RankMethod method;
  Build build;
};

const Shape shapes[] = {
    {"term", RankMethod::statistical, term_at(0)},
    {"weighted term", RankMethod::weighted, term_at(0)},
    {"word of forms", RankMethod::statistical, word_at(2, 0)},
    {"AND of words", RankMethod::statistical, node(all_of, {word_at(4, 0), word_at(4, 1)})},
    // Words and terms of one weight, whose average is taken without the weights.
    {"AND of equal words", RankMethod::statistical, node(all_of, {word_at(2, 0), word_at(3, 0)})},
    {"OR of equal terms", RankMethod::statistical, node(any_of, {term_at(0), term_at(3)})},
    {"mean of equal words", RankMethod::statistical,
     node(all_of, {word_at(2, 0), word_at(4, 0), word_at(3, 0)}, Combination::mean)},
    {"AND of a word and a weightless one", RankMethod::statistical,
     node(all_of, {word_at(2, 0), weighing(0, word_at(3, 1))})},
    {"OR of a weightless term and another", RankMethod::statistical,
     node(any_of, {weighing(0, term_at(0)), term_at(1), weighing(0, term_at(2))})},
    {"mean with a weightless term", RankMethod::statistical,
     node(all_of, {term_at(0), weighing(0, term_at(1)), term_at(3)}, Combination::mean)},
    {"AND of weightless words", RankMethod::statistical,
     node(all_of, {weighing(0, word_at(2, 0)), weighing(0, word_at(2, 1))})},
    {"mean of heavy terms, whose sum overflows", RankMethod::statistical,
     node(all_of,
          {weighing(65535, term_at(0)), weighing(65535, term_at(1)), weighing(65535, term_at(2)),
           weighing(65535, term_at(3)), weighing(65535, term_at(4)), weighing(65535, term_at(5)),
           weighing(65535, term_at(6))},
          Combination::mean)},
    {"mean of a word and a term", RankMethod::statistical,
     node(all_of, {word_at(3, 0), term_at(1)}, Combination::mean)},
    {"p-norm OR of terms", RankMethod::statistical,
     node(any_of, {term_at(0), term_at(1), term_at(2)}, Combination::p_norm)},
    {"phrase", RankMethod::statistical, node(phrase, {term_at(0), term_at(1)})},
    {"operator without children", RankMethod::statistical, node(all_of)},
    {"AND with a NOT", RankMethod::statistical,
     node(all_of, {term_at(0), node(negation, {term_at(1)})})},
    {"AND of an AND", RankMethod::statistical,
     node(all_of, {node(all_of, {term_at(0)}), term_at(1)})},
    {"AND with a range", RankMethod::statistical, node(all_of, {term_at(0), weighted_range(5)})},
    {"absent word", RankMethod::statistical, node(absent)},
    {"NOT", RankMethod::statistical, node(negation, {term_at(0)})},
    {"by occurrences", RankMethod::occurrences, word_at(2, 0)},
    {"by query terms", RankMethod::query_terms, node(all_of, {word_at(2, 0), term_at(1)})},
    {"unranked", RankMethod::none, term_at(0)},
};

TEST(HitRanker, RanksAsTheWalkOverTheTreeDoes) {
  // Normalisers of one, of powers of two and of nearly 32 bits too, which are divided by in
  // another way.
  const Weights weights[] = {{7, 40, 9},        {1, 1, 1},
                             {9, 3, 9},         {1, 90000, 9000},
                             {5, 0, 9},         {5, 10, 0},
                             {0, 10, 9},        {-3, 10, 9},
                             {3000, 7, 5},      {9, 2, 9},
                             {777, 1024, 1000}, {8, 4000000000U, 9},
                             {9, 65537, 9},     {9999, 4294967290U, 9999}};
  // Counts below 256 are looked up, and those above 200000 ranked in blocks.
  const std::uint32_t counts[] = {0,      1,      37,     255,     256,
                                  1023,   1024,   65535,  131071,  199999,
                                  200000, 200001, 400000, 1234567, 4000000000U};
  for (const Shape& shape : shapes) {
    for (const Weights& w : weights) {
      Tree prepared(shape.method, w.largest_weight);
      Tree walked(shape.method, w.largest_weight);
      shape.build(prepared, nullptr, w);
      shape.build(walked, nullptr, w);
      const HitRanker ranker(prepared.query);
      for (const std::uint32_t count : counts) {
        prepared.count(count);
        walked.count(count);
        EXPECT_EQ(ranker.rank_of_hit(), rank_of_hit(walked.query))
            << shape.name << ", weight " << w.term_weight << "/" << w.largest_weight
            << ", normaliser " << w.normaliser << ", count " << count;
        EXPECT_EQ(prepared.scores(), walked.scores()) << shape.name << ": the counts left";
      }
    }
  }
}

void clear_scores(ZRQNODE& node) {
  node.score = 0;
  for (const Node& child : node.children) clear_scores(*child);
}

// So the words of such an operand need not be counted.
TEST(HitRanker, TakesNoCountOfAnAndOperandOfWeightZero) {
  const RankMethod methods[] = {RankMethod::statistical, RankMethod::weighted,
                                RankMethod::occurrences, RankMethod::query_terms};
  const Build tree = node(all_of, {word_at(2, 0), weighing(0, word_at(3, 1)), term_at(2)});
  const Weights w{7, 40, 9};
  for (const RankMethod method : methods) {
    for (const std::uint32_t count : {1U, 37U, 300U, 400000U}) {
      Tree counted(method, w.largest_weight);
      Tree uncounted(method, w.largest_weight);
      tree(counted, nullptr, w);
      tree(uncounted, nullptr, w);
      counted.count(count);
      uncounted.count(count);
      clear_scores(*uncounted.query.root->children[1]);
      EXPECT_EQ(HitRanker(counted.query).rank_of_hit(), HitRanker(uncounted.query).rank_of_hit())
          << static_cast<int>(method) << ", count " << count;
    }
  }
}

}  // namespace
}  // namespace orvex
