// Searches over indexed collections, inside the test's own process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/search/search.h"
#include "tests/support/engine/indexed_fixture.h"

namespace test {

/// A query in which "`" stands for ESC "[".
std::string markup(std::string_view query);

class SearchTest : public IndexedTest {
 protected:
  /// Indexes one document for each text, named d1, d2, ...; they get the numbers 2, 3, ...
  orvex::ZRBHANDLE collection_of(const std::string& name, const std::vector<std::string>& texts,
                                 const std::string& configuration = "");

  /// A search that has been resumed to its end; null when it failed.
  orvex::ZRSEARCH* run(std::vector<orvex::ZRBHANDLE> collections, const orvex::Query& query,
                       orvex::Flags<orvex::SearchFlag> flags = orvex::SearchFlag::may_find_nothing,
                       std::int32_t limit = orvex::no_hit_limit);
  /// Closes it and gives its hits as "[collection/]document[=weight] ...", or "error N/SUB".
  std::string hits_of(orvex::ZRSEARCH* search);
  /// Both, for a query in `markup`.
  std::string find(std::vector<orvex::ZRBHANDLE> collections, std::string_view query,
                   std::int32_t limit = orvex::no_hit_limit);
};

}  // namespace test
