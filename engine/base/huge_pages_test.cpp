#include "engine/base/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace orvex {
namespace {

// A list that grows from a few items to megabytes keeps them, and once its block is large the
// block begins at a huge page, where a huge page can serve it.
TEST(HugePages, AGrowingListKeepsItsItemsAndItsLargeBlocksBeginAtAHugePage) {
  std::vector<std::uint64_t, HugePageAllocator<std::uint64_t>> items;
  constexpr std::size_t count = 3 * huge_page / sizeof(std::uint64_t);
  for (std::uint64_t item = 0; item < count; ++item) {
    items.push_back(item);
    if (items.capacity() * sizeof(std::uint64_t) >= huge_page / 2) {
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(items.data()) % huge_page, 0U) << item;
    }
  }
  std::vector<std::uint64_t> expected(count);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_TRUE(std::equal(items.begin(), items.end(), expected.begin(), expected.end()));
  items.shrink_to_fit();
  items.resize(1);
  items.shrink_to_fit();
  EXPECT_EQ(items.front(), 0U);
}

}  // namespace
}  // namespace orvex
