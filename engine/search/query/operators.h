// The operators that are open while a query is read, and what becomes of each when it closes.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "engine/search/query/tree.h"

namespace orvex {

struct OpenOperator {
  Node node;
  ZRQPARM parameters;
  /// How many of its best terms it keeps; 0 for all. Nothing until its mode has been given.
  std::optional<int> best_terms{};
  /// Of an operator that takes literal text: the form of its sequence, and how many it has taken.
  char relation = 0;
  char intermediate = 0;
  int literals = 0;
};

/// Whether ranking takes an operator's matches as those of one term.
enum class Weighing { by_child, once };

class OperatorStack {
 public:
  using TermWeight = std::function<std::int32_t(const ZRQNODE&)>;

  /// Starts with the root, an AND. `order` may change while the query is read.
  OperatorStack(ZRAPIH* api, ZRSAREA& area, const ResultOrder& order, TermWeight term_weight);

  OpenOperator& current() { return open_.back(); }
  /// The operator that a close would end.
  OpenOperator& innermost_closable();

  /// Opens an operator, in the place of a waiting placeholder if there is one.
  bool zrqopalc(NodeKind kind, Weighing weighing = Weighing::by_child);
  /// Closes one operator, with the NOTs and placeholders inside and directly around it.
  void zrqopchk();
  /// Closes all but the root, and gives that as it stands.
  Node close_all();

  /// What a closed operator comes to: itself, a simpler node, a missing one, or null for nothing.
  Node finish(OpenOperator closed) const;

 private:
  bool closes_by_itself(const OpenOperator& open) const;
  void close_current();
  void adopt(ZRQNODE& parent, Node child) const;
  bool dissolves_into(const ZRQNODE& child, const ZRQNODE& parent) const;
  /// The node's own kind when it can match, else how it is missing.
  NodeKind zrqfndop(ZRQNODE& node) const;
  /// Keeps only the best terms of an AND or OR.
  void zrq2ndry(ZRQNODE& node, std::size_t kept) const;
  Node only_child_of(ZRQNODE& node) const;

  ZRAPIH* api_;
  ZRSAREA& area_;
  const ResultOrder& order_;
  TermWeight term_weight_;
  std::vector<OpenOperator> open_;
};

/// Whether a node would match document numbers that the collection does not have.
bool matches_beyond_collection(const ZRQNODE& node);

}  // namespace orvex
