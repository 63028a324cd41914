// The order of a search's hits.
#include "engine/search/results/hits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

namespace orvex {
namespace {

// Keys that share their high bytes, as ranks do, and some that differ in every byte.
HitList list_of(std::size_t count, std::uint32_t key_mask) {
  // Seeding with the count gives each length the same keys on every run, so a failure can be
  // repeated.
  std::mt19937 random(count);
  HitList list;
  for (std::size_t i = 0; i < count; ++i) {
    // The hits go straight into the list rather than through `add`, so none of them wait and a
    // selecting sort goes through `put_best_first`.
    Hit& hit = list.hits.emplace_back();
    hit.key = static_cast<std::uint32_t>(random()) & key_mask;
    // Numbering by arrival tells hits with equal keys apart, which is what lets the test see
    // whether ties kept their order.
    hit.document = static_cast<std::int32_t>(i + 1);
  }
  return list;
}

// Leaves out the flags: sorting writes ordinals into them, which the expected copy never gets.
std::vector<std::pair<std::uint32_t, std::int32_t>> keys_and_documents(
    const std::vector<Hit>& hits) {
  std::vector<std::pair<std::uint32_t, std::int32_t>> pairs;
  for (const Hit& hit : hits) pairs.emplace_back(hit.key, hit.document);
  return pairs;
}

TEST(HitList, PutsHigherKeysFirstAndEqualOnesAsTheyCame) {
  // Lengths 255 and 256 fall on either side of the switch in `sort_by_key` from a stable sort to
  // numbered keys. Selection needs at least 4096 hits, a limit that cuts none off and a
  // `first_wanted` below half the count. So 9000 hits with limit 8999 are sorted whole, and so are
  // 9000 with 5000 wanted, since 5000 is not below 4500. A mask of 0 makes all keys equal, leaving
  // arrival order to decide everything.
  const struct {
    std::size_t count;
    std::uint32_t key_mask;
    std::size_t limit;
    std::size_t first_wanted;
  } cases[] = {{10, 0x7, 100, SIZE_MAX},
               {255, 0x3F, 1000, SIZE_MAX},
               {256, 0x3F, 1000, SIZE_MAX},
               {5000, 0x3FF, 100, SIZE_MAX},
               {5000, 0xFFFFFFFF, 5000, SIZE_MAX},
               {5000, 0x4000003F, 7, SIZE_MAX},
               {3000, 0, 3000, SIZE_MAX},
               // Only the best are put in place at first, unless some are cut off.
               {5000, 0x3F, 5000, 100},
               {30000, 0x3FF, 100000, 1000},
               {30000, 0, 30000, 1},
               {30000, 0xFFFFFFFF, 100000, 0},
               {9000, 0x7, 8999, 100},
               {9000, 0x7, 100000, 5000}};
  for (const auto& [count, key_mask, limit, first_wanted] : cases) {
    HitList list = list_of(count, key_mask);
    // Copied before `zrsrsort` reorders the list, so that the library's stable sort gives an
    // independent answer.
    std::vector<Hit> expected = list.hits;
    std::ranges::stable_sort(expected, [](const Hit& a, const Hit& b) { return a.key > b.key; });
    expected.resize(std::min(expected.size(), limit));
    list.zrsrsort(limit, first_wanted);
    ASSERT_EQ(list.hits.size(), expected.size()) << count << " " << key_mask;
    std::size_t in_place = 0;
    while (in_place < list.hits.size() && list.is_in_place(in_place)) ++in_place;
    // More than asked for may be in place, since a list that is sorted whole has every hit there.
    EXPECT_GE(in_place, std::min(first_wanted, expected.size())) << count << " " << key_mask;
    EXPECT_EQ(keys_and_documents({list.hits.begin(), list.hits.begin() + in_place}),
              keys_and_documents({expected.begin(), expected.begin() + in_place}))
        << count << " " << key_mask;
    // Hits past the selected ones may still be in arrival order. Sorting both sides by document,
    // which is unique here, shows that none was lost or doubled without judging their order.
    std::vector<Hit> held = list.hits;
    std::ranges::sort(held, {}, &Hit::document);
    std::vector<Hit> whole = expected;
    std::ranges::sort(whole, {}, &Hit::document);
    EXPECT_EQ(keys_and_documents(held), keys_and_documents(whole)) << count << " " << key_mask;

    // After a whole sort this changes nothing; after a selection it sorts the tail and numbers it.
    list.finish_order();
    EXPECT_TRUE(list.hits.empty() || list.is_in_place(list.hits.size() - 1));
    EXPECT_EQ(keys_and_documents(list.hits), keys_and_documents(expected))
        << count << " " << key_mask;
    for (std::size_t place = 0; place < list.hits.size(); ++place)
      ASSERT_EQ(list.hits[place].ordinal(), std::min<std::size_t>(place, ZRHIT::ordinal_bits));
  }
}

// Keys and flags worked out by hand from the record's layout.
TEST(HitList, PacksEachHitsKeyAndFlagsAsTheOrderWants) {
  const ResultOrder unordered;
  ResultOrder by_rank;
  by_rank.method = RankMethod::statistical;
  ResultOrder grouped = by_rank;
  grouped.grouped = true;
  ResultOrder by_date_ascending;
  by_date_ascending.sort_zone = 7;
  by_date_ascending.ascending = true;
  // For collection 3, grouping takes 3 from the group bits: 0x3FC00000 - 0xC00000 = 0x3F000000,
  // and rank 700 makes the key 0x3F0002BC. The ascending date is stored as 0x3FFFFF - 0x123456 =
  // 0x2DCBA9, so that earlier dates get higher keys; with the group and inverted bits the key is
  // 0x7FEDCBA9.
  const struct {
    const ResultOrder& order;
    std::int32_t value;
    std::uint32_t key;
    std::uint32_t flags;
  } cases[] = {{unordered, 700, 0, 3 << 23 | 5 << 16},
               {by_rank, 700, 0x3FC00000 | 700, 1 << 30 | 3 << 23 | 5 << 16},
               {grouped, 700, (0x3FC00000 - (3 << 22)) | 700, 1 << 30 | 3 << 23 | 5 << 16},
               {by_date_ascending, 0x123456, 0x3FC00000 | 1 << 30 | (0x3FFFFF - 0x123456),
                1 << 30 | 3 << 23 | 5 << 16}};
  // Collection 3, member 5, four member bits: document 11 becomes 11 * 16 + 5 = 181.
  const ListPart part{3, 5, 4};
  for (const auto& [order, value, key, flags] : cases) {
    HitList list;
    // Starting with two hits and nine positions makes the expected ordinals and offsets differ
    // from zero.
    list.hits.resize(2);
    list.positions.resize(9);
    const PositionRecord found_at[] = {0x1204, 0x3405};
    list.add(HitForm(part, order), 11, value, found_at);
    // Takes the other way in, which builds the form itself. With no positions, the hit still
    // records where the list ends: 9 + 2 = 11.
    list.zrsrwcid(part, 12, order, value, {});
    const auto expect_hit = [&](std::size_t place, std::int32_t document,
                                std::uint32_t first_position, std::uint32_t position_count) {
      const Hit& hit = list.hits[place];
      EXPECT_EQ(hit.key, key) << value;
      // Until a sort renumbers it, a hit's ordinal is the place at which it was added.
      EXPECT_EQ(hit.flags, flags | place) << value;
      EXPECT_EQ(hit.document, document << 4 | 5);
      EXPECT_EQ(hit.first_position, first_position);
      EXPECT_EQ(hit.position_count, position_count);
    };
    expect_hit(2, 11, 9, 2);
    expect_hit(3, 12, 11, 0);
    EXPECT_EQ(std::vector(list.positions.begin() + 9, list.positions.end()),
              std::vector<PositionRecord>(std::begin(found_at), std::end(found_at)));
  }
}

using HitFields = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t,
                             std::uint32_t, std::uint32_t>;

// All six fields are compared, ordinals included, because `Hit` has no equality of its own.
std::vector<HitFields> fields_of(std::span<const Hit> hits) {
  std::vector<HitFields> fields;
  for (const Hit& hit : hits) {
    fields.emplace_back(hit.data_reference, hit.key, hit.flags, hit.document, hit.first_position,
                        hit.position_count);
  }
  return fields;
}

// Hits that wait in their smaller form come out as those added at once would.
TEST(HitList, HitsThatWaitAreReadAsThoseAddedAtOnce) {
  ResultOrder by_rank;
  by_rank.method = RankMethod::statistical;
  ResultOrder by_date_ascending;
  by_date_ascending.sort_zone = 7;
  by_date_ascending.ascending = true;
  // As a limit it cuts nothing off, as `first_wanted` it forces a whole sort, and as a place for
  // positions it matches no hit.
  constexpr std::size_t none = SIZE_MAX;
  // Ten hits are too few for `let_hits_wait`, so both lists work alike there. A hit with positions
  // at 4000 turns those waiting into hits midway, and later ones wait again; at 8999 it is the
  // last, so nothing is left waiting when the sort begins.
  const struct {
    std::size_t count;
    std::uint32_t value_mask;
    const ResultOrder& order;
    std::size_t parts;
    std::size_t limit;
    std::size_t first_wanted;
    std::size_t with_positions_at;
  } cases[] = {{10, 0x7, by_rank, 1, none, 500, none},
               {5000, 0x3FF, by_rank, 1, none, 500, none},
               {30000, 0xFF, by_rank, 3, none, 500, none},
               {30000, 0, by_rank, 2, none, 1, none},
               {9000, 0x3FFFFF, by_date_ascending, 2, none, 100, none},
               {9000, 0x3F, by_rank, 1, 8999, 500, none},
               {9000, 0x3F, by_rank, 1, none, none, none},
               {9000, 0x3F, by_rank, 2, none, 500, 4000},
               {9000, 0x3F, by_rank, 1, none, 500, 8999}};
  for (const auto& [count, value_mask, order, parts, limit, first_wanted, positions_at] : cases) {
    std::mt19937 random(static_cast<unsigned>(count + parts));
    HitList at_once;
    HitList waiting;
    waiting.let_hits_wait(count);
    const PositionRecord found_at[] = {0x1204};
    for (std::size_t i = 0; i < count; ++i) {
      // The collection advances in equal stretches, while the member changes with each hit. Flags
      // therefore differ from one hit to the next, and each waiting hit starts a run of its own.
      const HitForm form(ListPart{i * parts / count, static_cast<std::uint16_t>(i % 3), 2}, order);
      const auto value = static_cast<std::int32_t>(random() & value_mask);
      const std::span<const PositionRecord> positions =
          i == positions_at ? found_at : std::span<const PositionRecord>();
      at_once.add(form, static_cast<std::int32_t>(i + 1), value, positions);
      waiting.add(form, static_cast<std::int32_t>(i + 1), value, positions);
    }
    // Counts waiting hits too; `hits` alone may still be empty here.
    ASSERT_EQ(waiting.size(), count);
    at_once.zrsrsort(limit, first_wanted);
    waiting.zrsrsort(limit, first_wanted);
    ASSERT_EQ(waiting.size(), at_once.size()) << count;
    // Only places in order can be compared yet: after a selection, `waiting.hits` may hold just
    // the first ones wanted, and the check on `waiting` also keeps the index within it.
    for (std::size_t place = 0; place < at_once.size() && at_once.is_in_place(place); ++place) {
      ASSERT_TRUE(waiting.is_in_place(place)) << count << " " << place;
      ASSERT_EQ(fields_of({&waiting.hits[place], 1}), fields_of({&at_once.hits[place], 1}))
          << count << " " << place;
    }
    at_once.finish_order();
    waiting.finish_order();
    // Now the whole lists must agree, including `first_position`, which depends on waiting hits
    // being made before a later hit's positions are stored.
    EXPECT_EQ(fields_of(waiting.hits), fields_of(at_once.hits)) << count;
    EXPECT_EQ(waiting.positions, at_once.positions) << count;
  }
}

}  // namespace
}  // namespace orvex
