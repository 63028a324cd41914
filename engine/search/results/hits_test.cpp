// The order of a search's hits.
#include "engine/search/results/hits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace orvex {
namespace {

// Keys that share their high bytes, as ranks do, and some that differ in every byte.
HitList list_of(std::size_t count, std::uint32_t key_mask) {
  std::mt19937 random(count);
  HitList list;
  for (std::size_t i = 0; i < count; ++i) {
    Hit& hit = list.hits.emplace_back();
    hit.key = static_cast<std::uint32_t>(random()) & key_mask;
    hit.document = static_cast<std::int32_t>(i + 1);
  }
  return list;
}

std::vector<std::pair<std::uint32_t, std::int32_t>> keys_and_documents(
    const std::vector<Hit>& hits) {
  std::vector<std::pair<std::uint32_t, std::int32_t>> pairs;
  for (const Hit& hit : hits) pairs.emplace_back(hit.key, hit.document);
  return pairs;
}

TEST(HitList, PutsHigherKeysFirstAndEqualOnesAsTheyCame) {
  const struct {
    std::size_t count;
    std::uint32_t key_mask;
    std::size_t limit;
  } cases[] = {{10, 0x7, 100},     {255, 0x3F, 1000},        {256, 0x3F, 1000},
               {5000, 0x3FF, 100}, {5000, 0xFFFFFFFF, 5000}, {5000, 0x4000003F, 7},
               {3000, 0, 3000}};
  for (const auto& [count, key_mask, limit] : cases) {
    HitList list = list_of(count, key_mask);
    std::vector<Hit> expected = list.hits;
    std::ranges::stable_sort(expected, [](const Hit& a, const Hit& b) { return a.key > b.key; });
    expected.resize(std::min(expected.size(), limit));
    list.zrsrsort(limit);
    EXPECT_EQ(keys_and_documents(list.hits), keys_and_documents(expected))
        << count << " " << key_mask;
    for (std::size_t place = 0; place < list.hits.size(); ++place)
      ASSERT_EQ(list.hits[place].ordinal(), std::min<std::size_t>(place, ZRHIT::ordinal_bits));
  }
}

}  // namespace
}  // namespace orvex
