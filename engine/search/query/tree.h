// The query tree: what the parser makes of a query for one collection.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/search/query/parameters.h"
#include "engine/search/results/result_list.h"

namespace orvex {

/// The budget of one query's working memory, which bounds what a query can make the engine build.
struct ZRSAREA {
  std::size_t size;
  std::size_t used = 0;

  std::size_t room() const { return size - used; }
};

/// Charges the budget; `work_area_exhausted` when it does not stretch that far.
bool zrsalloc(ZRAPIH* api, ZRSAREA& area, std::size_t bytes);

enum class NodeKind {
  term,
  /// A word that the collection does not hold, or an operator that cannot match.
  absent,
  /// A stop word or punctuation: it matches nothing, hinders nothing, and takes up room in a
  /// phrase.
  ignored,
  any_of,
  all_of,
  phrase,
  negation,
  near,
  /// Holds settings until the next term or operator takes its place.
  placeholder,
  stored_list,
  thesaurus_setting,
  lemma_setting,
  /// Positions that are values, such as dates, between two bounds.
  range,
  /// The documents of the first child; the others only add to the rank.
  filter,
};

/// How an operator combines its children's ranks. With any but the first, AND matches as OR does
/// and NOT only lowers the rank.
enum class Combination { strict = 0, mean = 1, p_norm = 2 };

struct TermPostings {
  Offset offset = 0;
  Offset length = 0;
  /// Those of a B-tree term, which are not in the postings file, in that file's encoding.
  Bytes held{};
  /// Documents from which the B-tree says the term was removed.
  std::vector<std::int32_t> removed_from{};
};

struct ZRQNODE;
using Node = std::unique_ptr<ZRQNODE>;

struct ZRQNODE {
  /// What a node is charged.
  static constexpr std::size_t cost = 72;

  ZRQNODE(ZRSAREA& area, NodeKind node_kind) : kind(node_kind), area_(area) {}
  ZRQNODE(const ZRQNODE&) = delete;
  ZRQNODE& operator=(const ZRQNODE&) = delete;
  ~ZRQNODE() { area_.used -= cost; }

  bool is_missing() const { return kind == NodeKind::absent || kind == NodeKind::ignored; }
  bool is_operand() const { return kind == NodeKind::term || kind == NodeKind::stored_list; }
  /// Whether one matching child is enough.
  bool is_union() const {
    return kind == NodeKind::any_of ||
           (combination != Combination::strict && kind == NodeKind::all_of);
  }

  NodeKind kind;
  std::vector<Node> children;
  std::uint16_t weight = 1;
  /// Its matches are ranked as those of one term, as the forms of a word are.
  bool weight_once = false;
  Combination combination = Combination::strict;

  /// In positions: a term's length, the slack after it in a phrase or near, the slack before it.
  std::int32_t extent = 0;
  std::int32_t gap = 0;
  std::int32_t lead = 0;

  /// Of a term or a stored list. An operator that counts once has its terms' least weight and the
  /// sum of their normalisers.
  std::int32_t documents = 0;
  /// Of a term: its positions in all of them.
  std::int32_t occurrences = 0;
  std::int32_t term_weight = 0;
  std::uint32_t normaliser = 0;
  /// Occurrences counted in the current document.
  std::uint32_t score = 0;

  TermPostings postings;
  std::vector<StoredHit> stored;
  /// Of a stored list, and of a filter's first child: whether its positions count.
  bool gives_positions = false;

  /// Of a range: its bounds, its zones, and whether hits are ordered by its values.
  NumberRange bounds;
  ZoneRanges zones;
  bool orders_hits = false;

 private:
  ZRSAREA& area_;
};

/// Makes a node; null when the budget is spent.
Node zrscrop(ZRAPIH* api, ZRSAREA& area, NodeKind kind);

/// At most how many documents the query under a node can match, as the dictionary counts its
/// terms; nothing where that cannot be told, as of a negation or a range.
std::optional<std::int64_t> most_documents(const ZRQNODE& node);

}  // namespace orvex
