// A phrase of two words of several extents, with a gap, against a plain reading of what it means.
#include "engine/search/evaluation/proximity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "engine/search/evaluation/boolean.h"

namespace orvex {
namespace {

std::vector<Span> spans_of(const StoredHit& hit) {
  std::vector<Span> spans;
  for (const PositionRecord record : hit.positions) {
    spans.push_back({static_cast<std::int32_t>(record >> 8), static_cast<std::uint8_t>(record)});
  }
  return spans;
}

// Each match of the first word that the second begins at most `gap` after the end of, from the
// end on, makes a match that reaches to the end of the first such match of the second.
std::vector<Span> plain_matches(const std::vector<Span>& first, const std::vector<Span>& second,
                                std::int32_t gap) {
  std::vector<Span> matches;
  for (const Span span : first) {
    const auto next = std::ranges::find_if(
        second, [&span](const Span later) { return later.position >= span.end(); });
    if (next == second.end() || next->position > span.end() + gap) continue;
    matches.push_back({span.position, static_cast<std::int32_t>(next->end() - span.position)});
  }
  std::ranges::sort(matches);
  return matches;
}

TEST(Phrase, MatchesWhereTheNextWordBeginsWithinTheGapAfterTheEndOfOne) {
  for (const std::int32_t gap : {0, 1, 3}) {
    std::mt19937 random(static_cast<unsigned>(gap) + 5);
    std::vector<StoredHit> words[2];
    for (std::int32_t document = 1; document < 600; ++document) {
      for (int word = 0; word < 2; ++word) {
        std::vector<PositionRecord> positions;
        const int density = word == 0 ? 4 : 1;
        for (PositionRecord position = 0; position < 120; ++position) {
          if (static_cast<int>(random() % 10) >= density) continue;
          const auto extent = static_cast<PositionRecord>(1 + random() % 3);
          positions.push_back(position << 8 | extent);
        }
        if (!positions.empty()) words[word].push_back({document, positions});
      }
    }
    std::map<std::int32_t, std::vector<Span>> expected;
    for (const StoredHit& second : words[1]) {
      const auto first = std::ranges::find(words[0], second.document, &StoredHit::document);
      if (first == words[0].end()) continue;
      auto matches = plain_matches(spans_of(*first), spans_of(second), gap);
      if (!matches.empty()) expected.emplace(second.document, matches);
    }
    ASSERT_GT(expected.size(), 100u);

    std::uint32_t scores[2] = {};
    Cursors parts;
    for (int word = 0; word < 2; ++word)
      parts.push_back(std::make_unique<StoredList>(words[word], true, scores[word]));
    Phrase phrase(std::move(parts), {gap, 0});
    auto next = expected.begin();
    for (std::int32_t document = phrase.zrsdcfnd(1); document != no_document;
         document = phrase.zrsdcfnd(document + 1), ++next) {
      ASSERT_NE(next, expected.end()) << "gap " << gap << ", " << document;
      ASSERT_EQ(document, next->first) << "gap " << gap;
      const Spans spans = phrase.zrswdfnd();
      EXPECT_EQ(std::vector<Span>(spans.begin(), spans.end()), next->second)
          << "gap " << gap << ", " << document;
    }
    EXPECT_EQ(next, expected.end()) << "gap " << gap;
  }
}

}  // namespace
}  // namespace orvex
