/*
 * Takes a test from texts and a query to a line of hits that can be compared. The search that
 * run() returns belongs to the caller until hits_of() closes it, and find() does both in one call.
 */
#include "tests/support/engine/search_fixture.h"

#include "engine/store/occurrence.h"

namespace test {

using namespace orvex;

std::string markup(std::string_view query) {
  std::string text;
  for (const char c : query) text += c == '`' ? std::string("\033[") : std::string(1, c);
  return text;
}

ZRBHANDLE SearchTest::collection_of(const std::string& name, const std::vector<std::string>& texts,
                                    const std::string& configuration) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    add_document(name, "d" + std::to_string(i + 1), markup(texts[i]) + "\n");
  }
  // Must come before the indexing, which is to work with these lines.
  if (!configuration.empty()) configure(name, configuration);
  index(name);
  return open(name, "r", "r");
}

ZRSEARCH* SearchTest::run(std::vector<ZRBHANDLE> collections, const Query& query,
                          Flags<SearchFlag> flags, std::int32_t limit) {
  ZRSEARCH* search = nullptr;
  ZRSSTAT status;
  // Zero means that the search is not finished, so it is resumed until the result is positive for
  // success or negative for failure.
  int result = zrshstrt(api, collections, limit, flags, query, 0, -1, search);
  while (result == 0) result = zrshresm(api, search, no_time_limit, Resume::go_on, status);
  return result > 0 ? search : nullptr;
}

std::string SearchTest::hits_of(ZRSEARCH* search) {
  // Reads the engine's last error, so no other engine call should come between the failed run and
  // this.
  if (!search)
    return "error " + std::to_string(number_of(error())) + "/" + std::to_string(zregsub(api));
  std::string text;
  std::size_t collection = 0;
  for (std::int32_t position = 0, document;
       (document = zrshgf(api, search, position, collection)) != no_document; ++position) {
    // Hits of the first collection have no prefix: "2=5 1/3=4" is document 2 there and document 3
    // in the second. No hits give an empty text.
    text += (position > 0 ? " " : "") + (collection > 0 ? std::to_string(collection) + "/" : "") +
            std::to_string(document);
    if (std::int32_t weight = 0; zrshgw(api, search, weight) == 0)
      text += "=" + std::to_string(weight);
  }
  EXPECT_EQ(zrshcl(api, search, 0), 0);
  return text;
}

std::string SearchTest::find(std::vector<ZRBHANDLE> collections, std::string_view query,
                             std::int32_t limit) {
  return hits_of(
      run(std::move(collections), QueryText{markup(query)}, SearchFlag::may_find_nothing, limit));
}

}  // namespace test
