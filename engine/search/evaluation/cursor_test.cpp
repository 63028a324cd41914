// Finding a position among a document's matches, against the standard search.
#include "engine/search/evaluation/cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace orvex {
namespace {

TEST(FromPosition, StartsAtTheFirstMatchThatDoesNotBeginBeforeThePosition) {
  std::mt19937 random(3);
  for (std::size_t size = 0; size < 40; ++size) {
    std::vector<Span> spans;
    std::int32_t position = static_cast<std::int32_t>(random() % 3);
    for (std::size_t i = 0; i < size; ++i) {
      spans.push_back({position, 1 + static_cast<std::int32_t>(random() % 3)});
      position += static_cast<std::int32_t>(random() % 3);
    }
    // Matches at one position may have been given their extents out of order, such as 3 before 1;
    // spans compare by position, then by extent.
    std::ranges::sort(spans);
    // The range starts below the lowest position and ends past the highest, so that both ends are
    // tried.
    for (std::int64_t wanted = -2; wanted <= position + 2; ++wanted) {
      const auto expected = std::ranges::lower_bound(spans, wanted, {}, &Span::position);
      const Spans found = from_position(spans, wanted);
      // Comparing addresses, not values, shows a search that lands on a later one of several
      // matches at the same position.
      EXPECT_EQ(found.data(), std::to_address(expected)) << size << " matches, from " << wanted;
      EXPECT_EQ(found.data() + found.size(), spans.data() + spans.size());
    }
  }
}

}  // namespace
}  // namespace orvex
