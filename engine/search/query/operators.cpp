/*
 * Keeps the stack of open operators and reduces each one to its simplest node when it closes.
 * zrqopalc opens an operator, its operands gather as children of current(), and closing passes the
 * node through finish and then adopt, which hangs it on the operator below. Missing nodes stay
 * among the children until their parent closes, since a phrase needs their extent and an AND must
 * know that an operand is absent. The root lies at the bottom and is never popped; close_all moves
 * its node out, so the stack is finished after that call.
 */
#include "engine/search/query/operators.h"

#include <algorithm>
#include <numeric>

namespace orvex {
namespace {

using enum NodeKind;

constexpr std::int32_t widest_gap = 65530;
// Charged to the area when an operator is pushed and given back when it is popped, so the two
// places must use the same figure.
constexpr std::size_t parameters_cost = 104;

void widen(std::int32_t& gap, std::int32_t more) { gap = std::min(gap + more, widest_gap); }

bool has_child(const ZRQNODE& node, NodeKind kind) {
  return std::ranges::any_of(node.children, [kind](const Node& it) { return it->kind == kind; });
}

// Gives each child of a phrase its slack: the span, and the room of what is ignored after it. What
// is ignored at either end is left for an enclosing phrase to allow for.
void zrqphstp(ZRQNODE& phrase, int span) {
  // previous is the last child that is not missing. For A, an ignored word of extent 1, then B,
  // with span 2 and no other slack, the gap of A becomes 1 + 2 = 3. Missing children before the
  // first real one widen the phrase's lead instead.
  ZRQNODE* previous = nullptr;
  for (const Node& child : phrase.children) {
    widen(previous ? previous->gap : phrase.lead,
          child->is_missing() ? child->extent : child->lead);
    if (child->is_missing()) continue;
    if (previous) widen(previous->gap, span);
    previous = child.get();
  }
  // Room after the last real child belongs to the phrase as a whole, so it moves up and the child
  // keeps none.
  if (previous) phrase.gap = std::exchange(previous->gap, 0);
}

// Alternatives need as much room around them as the one that needs most.
void take_widest_slack(ZRQNODE& node) {
  for (const Node& child : node.children) {
    node.gap = std::max(node.gap, child->gap);
    node.lead = std::max(node.lead, child->lead);
  }
}

void become_missing(ZRQNODE& node, NodeKind kind) {
  for (const Node& child : node.children) {
    // Words of a phrase follow one another, so their extents add up, while other operators take
    // the widest. Two children of extent 1 give 2 in a phrase and 1 in an OR. The test needs the
    // old kind, which is why the kind changes last.
    node.extent =
        node.kind == phrase ? node.extent + child->extent : std::max(node.extent, child->extent);
    node.extent = std::min(node.extent, widest_gap);
  }
  node.children.clear();
  node.kind = kind;
}

// Leaves emptied pointers in from, which the caller must then discard.
void move_children(ZRQNODE& from, ZRQNODE& to) {
  to.weight *= from.weight;
  std::ranges::move(from.children, std::back_inserter(to.children));
}

// Two comparisons over the same zones in one AND are one range.
bool narrows_a_range_of(ZRQNODE& parent, const ZRQNODE& added) {
  if (parent.kind != all_of || added.kind != range) return false;
  for (const Node& sibling : parent.children) {
    if (sibling->kind != range || sibling->zones != added.zones) continue;
    // Bounds of 10 and up and of 20 and down become 10 to 20, and the added node is dropped by the
    // caller. Ranges that do not overlap end with low above high, which no value satisfies.
    sibling->bounds = {std::max(sibling->bounds.low, added.bounds.low),
                       std::min(sibling->bounds.high, added.bounds.high)};
    return true;
  }
  return false;
}

}  // namespace

OperatorStack::OperatorStack(ZRAPIH* api, ZRSAREA& area, const ResultOrder& order,
                             TermWeight term_weight)
    : api_(api), area_(area), order_(order), term_weight_(std::move(term_weight)) {
  open_.push_back({zrscrop(api, area, all_of), {}});
}

bool OperatorStack::closes_by_itself(const OpenOperator& open) const {
  return open.node->kind == negation || open.node->kind == placeholder;
}

// The root is an AND, so the search always stops at the latest there.
OpenOperator& OperatorStack::innermost_closable() {
  return *std::find_if_not(open_.rbegin(), open_.rend(),
                           [this](const OpenOperator& open) { return closes_by_itself(open); });
}

bool OperatorStack::zrqopalc(NodeKind kind, Weighing weighing) {
  // A waiting placeholder is filled, not covered: the new operator takes over its node and the
  // parameters already changed for it.
  if (current().node->kind != placeholder) {
    Node node = zrscrop(api_, area_, kind);
    if (!node || !zrsalloc(api_, area_, parameters_cost)) return false;
    open_.push_back({std::move(node), current().parameters});
  }
  ZRQNODE& node = *current().node;
  node.kind = kind;
  node.weight_once = weighing == Weighing::once;
  // A placeholder leaves the pending weight for the operator that will fill it. Taking the weight
  // resets it to 1, so operators nested inside do not inherit it.
  if (kind != placeholder) node.weight = std::exchange(current().parameters.pending_weight, 1);
  return true;
}

// With AND, NOT, OR and a placeholder open, one close ends the placeholder, the OR and then the
// NOT, leaving the AND current.
void OperatorStack::zrqopchk() {
  while (closes_by_itself(current())) close_current();
  // A close too many leaves the root open for what follows.
  if (open_.size() > 1) close_current();
  while (closes_by_itself(current())) close_current();
}

// The root is not passed through finish here, so the caller can still add children to it.
Node OperatorStack::close_all() {
  while (open_.size() > 1) close_current();
  return std::move(current().node);
}

void OperatorStack::close_current() {
  // Moved out and popped before finish, so that current() below is already the parent.
  OpenOperator closed = std::move(open_.back());
  open_.pop_back();
  area_.used -= parameters_cost;
  if (Node node = finish(std::move(closed))) adopt(*current().node, std::move(node));
}

// Merging AND into AND or OR into OR changes no match but can change the rank, so it needs either
// no ranking or two nodes that each weigh as one term.
bool OperatorStack::dissolves_into(const ZRQNODE& child, const ZRQNODE& parent) const {
  return child.kind == parent.kind &&
         (order_.method == RankMethod::none || (child.weight_once && parent.weight_once));
}

void OperatorStack::adopt(ZRQNODE& parent, Node child) const {
  if ((child->kind == all_of || child->kind == any_of) && dissolves_into(*child, parent)) {
    move_children(*child, parent);
  } else if (!narrows_a_range_of(parent, *child)) {
    parent.children.push_back(std::move(child));
  }
}

Node OperatorStack::finish(OpenOperator closed) const {
  ZRQNODE& node = *closed.node;
  // Handled before the test for children, since the matches of a list are in stored. An empty list
  // becomes absent, which makes a strict AND around it absent too.
  if (node.kind == stored_list) {
    node.children.clear();
    if (node.stored.empty()) node.kind = absent;
    return closed.literals > 0 ? std::move(closed.node) : nullptr;
  }
  const bool only_sets = node.kind == thesaurus_setting || node.kind == lemma_setting ||
                         (node.kind == range && closed.literals == 0);
  if (only_sets || node.children.empty()) return nullptr;

  // Past this point at least one child is not missing, so the erase below cannot empty the node.
  if (const NodeKind outcome = zrqfndop(node); outcome != node.kind) {
    become_missing(node, outcome);
    return std::move(closed.node);
  }
  if (node.kind == negation || node.kind == range) {
    // These have one operand. Whatever else was written inside a comparison has no meaning.
    node.children.resize(1);
    return std::move(closed.node);
  }

  // Must run before the missing children are erased, because their extents become slack here.
  if (node.kind == phrase) zrqphstp(node, closed.parameters.span);
  std::erase_if(node.children, [](const Node& child) { return child->is_missing(); });
  if (node.kind == any_of) take_widest_slack(node);
  if (node.kind == near) {
    for (const Node& child : node.children) child->gap = closed.parameters.window;
  }
  if (closed.best_terms.value_or(0) > 0) zrq2ndry(node, *closed.best_terms);
  if (node.children.size() == 1) return only_child_of(node);

  // "a (b c)" becomes "a b c". No slack is lost, since zrqphstp has already moved the inner
  // phrase's lead to the child before it and its gap to the outer phrase.
  if (node.kind == phrase && dissolves_into(*node.children.back(), node)) {
    const Node inner = std::move(node.children.back());
    node.children.pop_back();
    move_children(*inner, node);
  }
  return std::move(closed.node);
}

NodeKind OperatorStack::zrqfndop(ZRQNODE& node) const {
  const NodeKind first = node.children.front()->kind;
  const auto is_missing = [](const Node& child) { return child->is_missing(); };
  // NOT of an absent word stays a NOT, as it excludes nothing; NOT of an ignored word is itself
  // ignored.
  if (node.kind == negation) return first == ignored ? ignored : negation;
  if (node.kind == range) return is_missing(node.children.front()) ? absent : range;
  if (node.kind == filter) return is_missing(node.children.front()) ? first : filter;

  // An ignored child never makes an AND fail, but an absent one does unless the combination is
  // loosened.
  const bool needs_all = node.kind != any_of && node.combination == Combination::strict;
  if (needs_all && has_child(node, absent)) return absent;
  if (std::ranges::all_of(node.children, is_missing)) return first;

  const auto is_operator = [](const Node& it) { return !it->is_missing() && !it->is_operand(); };
  // A group holding operators cannot be rated as one term in statistical ranking, so it falls back
  // to the mean of its children. This changes the node even though its kind is returned as it was.
  if (!needs_all && node.weight_once && order_.is_statistical() &&
      std::ranges::any_of(node.children, is_operator)) {
    node.weight_once = false;
    node.combination = Combination::mean;
  }
  return node.kind;
}

void OperatorStack::zrq2ndry(ZRQNODE& node, std::size_t kept) const {
  const auto is_one_term = [](const Node& child) {
    return child->kind == term || (child->kind == any_of && child->weight_once);
  };
  auto& children = node.children;
  if ((node.kind != all_of && node.kind != any_of) || children.size() <= kept ||
      !std::ranges::all_of(children, is_one_term)) {
    return;
  }
  std::vector<std::pair<std::int64_t, std::size_t>> ranking;
  for (const Node& child : children) {
    // An OR that weighs as one term is judged by its most frequent alternative.
    const ZRQNODE& commonest =
        child->kind == term ? *child
                            : **std::ranges::max_element(child->children, {}, &ZRQNODE::documents);
    const std::int64_t worth =
        child->weight * (order_.is_statistical() ? term_weight_(commonest) : 1);
    // Terms found in at most one document count as worth 0 and are the first to go.
    ranking.emplace_back(commonest.documents <= 1 ? 0 : worth, ranking.size());
  }
  // Among equals the earlier term goes first.
  std::ranges::sort(ranking);
  // The lowest are dropped and the rest keep their query order. Worths 5, 0, 9, 5 with two kept
  // lose the 0 and the first 5. The early return ensures that the subtraction does not wrap.
  for (std::size_t i = 0; i < ranking.size() - kept; ++i) children[ranking[i].second].reset();
  std::erase(children, nullptr);
}

Node OperatorStack::only_child_of(ZRQNODE& node) const {
  Node child = std::move(node.children.front());
  // For a child of weight 3 in an operator of weight 2, statistical ranking gives 2 and the other
  // methods 6.
  child->weight = order_.is_statistical() ? node.weight : child->weight * node.weight;
  child->weight_once = child->weight_once || node.weight_once;
  // finish has overwritten the child's gap in these two kinds, so the operator's own slack is put
  // in its place.
  if (node.kind == phrase || node.kind == near) {
    child->gap = node.gap;
    child->lead = node.lead;
  }
  return child;
}

bool matches_beyond_collection(const ZRQNODE& node) {
  const auto beyond = [](const Node& child) { return matches_beyond_collection(*child); };
  if (node.kind == negation || node.kind == stored_list) return true;
  // This test also keeps all_of below from being true of an empty list.
  if (node.children.empty() || node.kind == range) return false;
  if (node.kind == filter) return beyond(node.children.front());
  // One bounded operand is enough to confine an AND, but a single unbounded one opens an OR: NOT a
  // AND b is confined, NOT a OR b is not.
  return node.is_union() ? std::ranges::any_of(node.children, beyond)
                         : std::ranges::all_of(node.children, beyond);
}

}  // namespace orvex
