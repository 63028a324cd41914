// The query language: control sequences that open and close operators, and words between them.
//
//   CSI t  AND      CSI u  OR       CSI x  NOT      CSI p  phrase     CSI y  near     CSI }  close
//   CSI s  zones    CSI $s weight   CSI v  setting  CSI $v order      CSI +u filter   CSI r  list
//   CSI z, <z, >z   date            CSI -z value range                CSI #z number words
//   CSI "v thesaurus                CSI !v lemma rules                CSI -w truncation
//
// Zones, weights, settings and NOT cover only the next word or operator, and need no close.
#pragma once

#include <optional>
#include <string_view>

#include "engine/search/query/terms.h"

namespace orvex {

struct QueryContext {
  ZRAPIH* api;
  ZRSAREA& area;
  Vocabulary& vocabulary;
  /// Which part of a stored list belongs to the collection.
  ListPart part;
};

struct ParsedQuery {
  /// Null when nothing can match.
  Node root;
  ResultOrder order;
  /// The largest term weight, against which the others count.
  std::int32_t largest_term_weight = 0;
};

/// Parses a query against one collection. Nothing on failure.
std::optional<ParsedQuery> zrquery(const QueryContext& context, std::string_view text);

/// Makes a file name with a slash in any later query count as a missing file, for programs whose
/// queries come from other machines.
void confine_query_files(ZRAPIH* api);

}  // namespace orvex
