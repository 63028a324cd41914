// The pass over a query's text before it is parsed. It resolves what the parser does not know:
//
//   CSI !r name CSI }    the text of that host string of the session store, itself pre-processed
//   CSI "r list CSI }    a stored-list operator for a temporary result list of those documents
//
// A list holds entries  [collection:]document[/position...]  separated by blanks or ";".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/handles.h"

namespace orvex {

struct PreparedQuery {
  std::string text;
  /// For remote servers, which make lists of their own: document lists stay as they were written.
  std::string remote_text;
};

/// Nothing on failure. The ids of the lists it makes are added to `temporary_lists` either way.
std::optional<PreparedQuery> zrqpproc(ZRAPIH* api, std::string_view query,
                                      std::span<const ZRBHANDLE> collections,
                                      std::vector<int>& temporary_lists);

/// Deletes those lists.
int zrqcbd(ZRAPIH* api, std::vector<int>& temporary_lists);

}  // namespace orvex
