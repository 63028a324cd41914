#include "engine/search/query/tree.h"

#include <algorithm>

namespace orvex {
namespace {

// A union matches no more than all its children together.
std::optional<std::int64_t> most_of_any(const ZRQNODE& node) {
  std::int64_t sum = 0;
  for (const Node& child : node.children) {
    const std::optional<std::int64_t> most = most_documents(*child);
    if (!most) return std::nullopt;
    sum += *most;
  }
  return sum;
}

// Every match of an intersection, a phrase or a near is a match of each child that matches
// anything; one that merely takes up room there, a stop word, bounds nothing.
std::optional<std::int64_t> most_of_all(const ZRQNODE& node) {
  std::optional<std::int64_t> least;
  for (const Node& child : node.children) {
    if (child->kind == NodeKind::ignored) continue;
    const std::optional<std::int64_t> most = most_documents(*child);
    if (most && (!least || *most < *least)) least = most;
  }
  return least;
}

}  // namespace

std::optional<std::int64_t> most_documents(const ZRQNODE& node) {
  switch (node.kind) {
    case NodeKind::term:
      // The dictionary counts no documents of some terms.
      if (node.documents > 0) return node.documents;
      return std::nullopt;
    case NodeKind::absent:
    case NodeKind::ignored:
      return 0;
    case NodeKind::any_of:
      return most_of_any(node);
    case NodeKind::all_of:
      return node.is_union() ? most_of_any(node) : most_of_all(node);
    case NodeKind::phrase:
    case NodeKind::near:
      return most_of_all(node);
    case NodeKind::filter:
      if (node.children.empty()) return std::nullopt;
      return most_documents(*node.children.front());
    default:
      return std::nullopt;
  }
}

bool zrsalloc(ZRAPIH* api, ZRSAREA& area, std::size_t bytes) {
  constexpr Site allocate_site{326};
  if (bytes > area.room()) {
    zresall(api, Error::work_area_exhausted, number_of(Error::no_memory), allocate_site);
    return false;
  }
  area.used += bytes;
  return true;
}

Node zrscrop(ZRAPIH* api, ZRSAREA& area, NodeKind kind) {
  return zrsalloc(api, area, ZRQNODE::cost) ? std::make_unique<ZRQNODE>(area, kind) : nullptr;
}

}  // namespace orvex
