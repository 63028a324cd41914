#include "engine/search/evaluation/ranking.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvex {
namespace {

using enum NodeKind;

constexpr std::uint32_t full_rank = 10000;
constexpr std::uint32_t full_reported_rank = 1000;

// The sum of the occurrences, or of the terms that occur, times their weights.
std::uint32_t weighted_sum(ZRQNODE& node, RankMethod method) {
  if (node.kind == negation) return 0;
  const std::uint32_t own = std::exchange(node.score, 0);
  if (node.kind == range) return own > 0 ? node.weight : 0;
  std::uint32_t sum = node.is_operand() ? own : 0;
  for (const Node& child : node.children) sum += weighted_sum(*child, method);
  const bool once = method == RankMethod::query_terms && (node.is_operand() || node.weight_once);
  return (once ? std::min(sum, 1U) : sum) * node.weight;
}

// The ranks by occurrences and by query terms.
std::uint32_t zrsrkocc(ZRQNODE& root) { return weighted_sum(root, RankMethod::occurrences); }
std::uint32_t zrsrkqt(ZRQNODE& root) { return weighted_sum(root, RankMethod::query_terms); }

// A term's share of the largest term weight. Zero when the term cannot rank.
std::uint32_t term_weight_share(const ZRQNODE& node, std::int32_t largest_weight) {
  if (node.normaliser == 0 || largest_weight == 0) return 0;
  return node.term_weight * full_rank / largest_weight;
}

constexpr std::uint32_t most_in_one_product = 200000;

// Larger counts are taken in blocks, so that the product stays within 32 bits. They are rare, and
// kept out of the way of the others.
[[gnu::cold]] std::uint32_t counted_in_blocks(std::uint32_t count, std::uint32_t weight,
                                              std::uint32_t normaliser) {
  std::uint32_t blocks = std::max(count / most_in_one_product, 1U);
  if (count > most_in_one_product && count % most_in_one_product != 0 && blocks < full_rank)
    ++blocks;
  return std::min(count * (weight / blocks) / normaliser * blocks, full_rank);
}

// The share of its most occurrences in any document, times the term's weight share.
std::uint32_t counted_rank(std::uint32_t count, std::uint32_t weight, std::uint32_t normaliser) {
  if (count > most_in_one_product) return counted_in_blocks(count, weight, normaliser);
  return std::min(count * weight / normaliser, full_rank);
}

// A divisor that is the same for every hit is taken as its reciprocal: with r = 2^64 / d rounded
// up, n / d is the high word of n * r for every n of 32 bits, as the error in r times n is less
// than 1 / d. The reciprocal of 1 does not fit, and is held as 0.
std::uint64_t reciprocal_of(std::uint32_t divisor) {
  return divisor <= 1 ? 0 : std::numeric_limits<std::uint64_t>::max() / divisor + 1;
}

// The high word of n * r, which one multiplication of 64 bits by 64 gives.
__extension__ typedef unsigned __int128 Product;

std::uint32_t divided(std::uint32_t dividend, std::uint64_t reciprocal) {
  if (reciprocal == 0) return dividend;
  return static_cast<std::uint32_t>(Product{reciprocal} * dividend >> 64);
}

std::uint32_t term_rank(ZRQNODE& node, std::int32_t largest_weight) {
  const std::uint32_t count = std::exchange(node.score, 0);
  const std::uint32_t weight = term_weight_share(node, largest_weight);
  return weight == 0 ? 0 : counted_rank(count, weight, node.normaliser);
}

// The statistical rank reported, from one up to `full_reported_rank`.
std::uint32_t reported_rank(std::uint32_t rank) {
  return std::max(rank * full_reported_rank / full_rank, 1U);
}

// The largest, the mean or the quadratic mean of weighted values.
class Average {
 public:
  explicit Average(Combination how) : how_(how) {}

  void add(std::uint32_t weight, std::uint32_t value) {
    const std::uint32_t product = weight * value;
    if (how_ == Combination::p_norm) {
      squares_ += static_cast<double>(product) * product;
      squared_weights_ += static_cast<double>(weight) * weight;
    }
    values_ = how_ == Combination::mean ? values_ + product : std::max(values_, product);
    weights_ = how_ == Combination::mean ? weights_ + weight : std::max(weights_, weight);
  }

  std::optional<std::uint32_t> result() const {
    if (weights_ == 0) return std::nullopt;
    if (how_ != Combination::p_norm) return values_ / weights_;
    return static_cast<std::uint32_t>(std::sqrt(squares_ / squared_weights_));
  }

 private:
  Combination how_;
  std::uint32_t values_ = 0;
  std::uint32_t weights_ = 0;
  double squares_ = 0;
  double squared_weights_ = 0;
};

// OR-like operators average what their children have; the others, what they lack.
bool is_or_like(const ZRQNODE& node) {
  return node.kind == any_of || node.kind == filter || node.combination == Combination::mean;
}

std::uint32_t averaged_rank(const Average& average, bool or_like) {
  const auto result = average.result();
  if (!result) return 0;
  return or_like ? *result : full_rank - *result;
}

// A node whose rank is that of one term.
bool is_ranked_as_term(const ZRQNODE& node) {
  return node.kind != range && node.kind != negation && !node.is_missing() &&
         (node.is_operand() || pools_its_scores(node));
}

std::uint32_t zrsrkst(ZRQNODE& node, std::int32_t largest_weight);

// The rank of an operator from those of its children. Out of line, so that a query of one word,
// whose forms are ranked as one term, ranks each hit without the setting up of an average.
[[gnu::noinline]] std::uint32_t combined_rank(ZRQNODE& node, std::int32_t largest_weight) {
  Average average(node.combination);
  for (const Node& child : node.children) {
    const std::uint32_t rank = zrsrkst(*child, largest_weight);
    average.add(child->weight, is_or_like(node) ? rank : full_rank - rank);
  }
  return averaged_rank(average, is_or_like(node));
}

// The statistical rank, up to `full_rank`.
std::uint32_t zrsrkst(ZRQNODE& node, std::int32_t largest_weight) {
  if (node.kind == range || node.is_missing()) return node.score = 0;
  if (node.kind == negation) return full_rank - zrsrkst(*node.children.front(), largest_weight);
  if (node.is_operand() || pools_its_scores(node)) return term_rank(node, largest_weight);
  return combined_rank(node, largest_weight);
}

}  // namespace

bool pools_its_scores(const ZRQNODE& node) {
  return node.weight_once && is_or_like(node) && node.kind != negation && !node.children.empty();
}

std::uint32_t rank_of_hit(const ParsedQuery& query) {
  switch (query.order.method) {
    case RankMethod::none:
      return 0;
    case RankMethod::occurrences:
      return zrsrkocc(*query.root);
    case RankMethod::query_terms:
      return zrsrkqt(*query.root);
    default:
      return reported_rank(zrsrkst(*query.root, query.largest_term_weight));
  }
}

HitRanker::HitRanker(const ParsedQuery& query) : query_(query) {
  ZRQNODE& root = *query.root;
  if (!query.order.is_statistical()) return;
  const auto term_of = [&query](ZRQNODE& node) {
    return Term{&node, term_weight_share(node, query.largest_term_weight),
                reciprocal_of(node.normaliser)};
  };
  if (is_ranked_as_term(root)) {
    shape_ = Shape::one_term;
    terms_.push_back(term_of(root));
    tabulate_ranks_of(terms_.front());
    return;
  }
  if (root.kind == range || root.kind == negation || root.is_missing() ||
      !std::ranges::all_of(root.children,
                           [](const Node& child) { return is_ranked_as_term(*child); })) {
    return;
  }
  shape_ = Shape::operator_over_terms;
  for (const Node& child : root.children) terms_.push_back(term_of(*child));
  combination_ = root.combination;
  or_like_ = is_or_like(root);
  // A quadratic mean weighs its terms even when their weights are equal.
  if (combination_ == Combination::p_norm) return;
  std::uint64_t weight = 0;
  for (const Term& term : terms_) {
    if (term.node->weight == 0) continue;
    if (weight != 0 && term.node->weight != weight) return;
    weight = term.node->weight;
    ++weighed_terms_;
  }
  weights_cancel_ = weight != 0 && weight * full_rank * weighed_terms_ <=
                                       std::numeric_limits<std::uint32_t>::max();
  // The least, the largest or the mean of one rank is that rank.
  if (!weights_cancel_ || weighed_terms_ != 1) return;
  shape_ = Shape::one_weighed_term;
  for (std::size_t place = 0; place < terms_.size(); ++place) {
    if (terms_[place].node->weight == 0) {
      weightless_.push_back(terms_[place].node);
    } else {
      weighed_term_ = place;
    }
  }
  tabulate_ranks_of(terms_[weighed_term_]);
}

void HitRanker::tabulate_ranks_of(const Term& term) {
  constexpr std::uint32_t tabled_counts = 256;
  for (std::uint32_t count = 0; count < tabled_counts; ++count) {
    const std::uint32_t rank =
        term.weight_share == 0 ? 0 : counted_rank(count, term.weight_share, term.node->normaliser);
    ranks_of_counts_.push_back(static_cast<std::uint16_t>(reported_rank(rank)));
  }
}

// As `counted_rank`, which divides where this multiplies.
inline std::uint32_t HitRanker::term_rank(const Term& term) const {
  const std::uint32_t count = std::exchange(term.node->score, 0);
  if (term.weight_share == 0) return 0;
  if (count > most_in_one_product)
    return counted_in_blocks(count, term.weight_share, term.node->normaliser);
  return std::min(divided(count * term.weight_share, term.reciprocal), full_rank);
}

// A term of weight 0 adds nothing to an average. With one weight w for the others, the largest of
// w times each value over w is the largest value, and the sum of w times each over w times their
// number is their mean.
inline std::uint32_t HitRanker::rank_of_equals() const {
  // A mean is always taken of what the terms have.
  if (combination_ == Combination::mean) {
    std::uint32_t sum = 0;
    for (const Term& term : terms_) {
      if (term.node->weight == 0) {
        term.node->score = 0;
      } else {
        sum += term_rank(term);
      }
    }
    return sum / weighed_terms_;
  }
  // The largest of what AND-like terms lack is what the least of them has.
  std::uint32_t least = full_rank;
  std::uint32_t most = 0;
  for (const Term& term : terms_) {
    if (term.node->weight == 0) {
      term.node->score = 0;
      continue;
    }
    const std::uint32_t rank = term_rank(term);
    least = std::min(least, rank);
    most = std::max(most, rank);
  }
  return or_like_ ? most : least;
}

std::uint32_t HitRanker::rank_of_other_hit() const {
  if (shape_ == Shape::one_weighed_term) {
    for (ZRQNODE* node : weightless_) node->score = 0;
    ZRQNODE& term = *terms_[weighed_term_].node;
    if (term.score < ranks_of_counts_.size()) return ranks_of_counts_[std::exchange(term.score, 0)];
    return rank_of_untabled();
  }
  return rank_of_untabled();
}

std::uint32_t HitRanker::rank_of_untabled() const {
  if (shape_ == Shape::one_weighed_term) return reported_rank(term_rank(terms_[weighed_term_]));
  if (shape_ == Shape::one_term) return reported_rank(term_rank(terms_.front()));
  if (shape_ == Shape::operator_over_terms)
    return reported_rank(weights_cancel_ ? rank_of_equals() : operator_rank());
  return orvex::rank_of_hit(query_);
}

std::uint32_t HitRanker::operator_rank() const {
  Average average(combination_);
  for (const Term& term : terms_) {
    const std::uint32_t rank = term_rank(term);
    average.add(term.node->weight, or_like_ ? rank : full_rank - rank);
  }
  return averaged_rank(average, or_like_);
}

}  // namespace orvex
