// An OR of many children against a naive merge of their documents, and an AND against their
// intersection.
#include "engine/search/evaluation/boolean.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>

namespace orvex {
namespace {

// Each child's documents and positions; a document a child matches has one position or two.
struct Children {
  std::vector<std::vector<StoredHit>> hits;
  std::vector<std::uint32_t> scores;

  // Each list is in rising order without repeats, as every step to the next document is at least
  // 1. Children 0, 7, 14 and so on step by 1 or 2 and hold about two documents in three; any other
  // draws one bound from 1 to 400 for all its steps.
  Children(std::size_t count, std::int32_t documents, unsigned seed) : scores(count) {
    std::mt19937 random(seed);
    for (std::size_t child = 0; child < count; ++child) {
      std::vector<StoredHit>& own = hits.emplace_back();
      // Some children match nearly everything, most only a few documents.
      const std::int32_t step = child % 7 == 0 ? 2 : 1 + static_cast<std::int32_t>(random() % 400);
      for (std::int32_t document = 1 + static_cast<std::int32_t>(random() % step);
           document < documents; document += 1 + static_cast<std::int32_t>(random() % step)) {
        // Children sit 16 positions apart, so no two of them share one: child 2 gets position 33,
        // stored as 33 << 8 | 1 = 8449, with the extent in the low byte. The second position, if
        // any, is 34.
        const auto position = static_cast<PositionRecord>(child * 16 + 1) << 8 | 1;
        own.push_back({document, {position}});
        if (random() % 3 == 0) own.back().positions.push_back(position + (1 << 8));
      }
    }
  }

  // The counts come back through scores, which the constructor sizes once, so that the elements
  // handed to the cursors stay where they are. The children must outlive these cursors.
  Cursors cursors() {
    Cursors cursors;
    for (std::size_t child = 0; child < hits.size(); ++child)
      cursors.push_back(std::make_unique<StoredList>(hits[child], true, scores[child]));
    return cursors;
  }
  AnyOf cursor() { return AnyOf(cursors()); }

  // What each document should be given: the positions of all the children that match it.
  std::map<std::int32_t, std::vector<PositionRecord>> merged() const {
    std::map<std::int32_t, std::vector<PositionRecord>> documents;
    for (const auto& own : hits) {
      for (const auto& [document, positions] : own) {
        auto& listed = documents[document];
        listed.insert(listed.end(), positions.begin(), positions.end());
      }
    }
    return documents;
  }
};

TEST(AnyOf, GivesEachDocumentOnceWithTheWordsOfEveryChildThatMatchesIt) {
  const struct {
    std::size_t children;
    std::int32_t documents;
  } cases[] = {{1, 300}, {2, 3000}, {5, 3000}, {300, 3000}, {700, 5000}};
  for (const auto& [count, documents] : cases) {
    Children children(count, documents, static_cast<unsigned>(count));
    AnyOf any = children.cursor();
    std::map<std::int32_t, std::vector<PositionRecord>> found;
    std::uint32_t occurrences = 0;
    // Asking for document + 1 is what moves the cursor on. Asked again for the document it is at,
    // zrsdcfnd returns that one without moving, and the loop would not end.
    for (std::int32_t document = any.zrsdcfnd(1); document != no_document;
         document = any.zrsdcfnd(document + 1)) {
      std::vector<PositionRecord> positions;
      any.zrswdout({}, &positions);
      occurrences += static_cast<std::uint32_t>(positions.size());
      std::ranges::sort(positions);
      // emplace fails for a document already in the map, which is how one given twice shows.
      ASSERT_TRUE(found.emplace(document, positions).second) << count << ": " << document;
    }
    auto expected = children.merged();
    for (auto& [document, positions] : expected) std::ranges::sort(positions);
    EXPECT_EQ(found, expected) << count << " children";
    std::uint32_t counted = 0;
    // The scores start at 0 in each case, so their sum has to equal the number of positions
    // listed.
    for (const std::uint32_t score : children.scores) counted += score;
    EXPECT_EQ(counted, occurrences) << count << " children";
  }
}

// An AND or a phrase moves an OR on by leaps, past documents that it never stops at.
TEST(AnyOf, LeapsToTheFirstDocumentOfAnyChildFromEachTarget) {
  for (const std::size_t count : {1, 2, 3, 9, 300}) {
    Children children(count, 5000, static_cast<unsigned>(count) + 1);
    AnyOf any = children.cursor();
    const auto expected = children.merged();
    std::mt19937 random(static_cast<unsigned>(count));
    // Each target lies 1 to 90 past the last document found: from 100, between 101 and 190. The
    // bound is above 5000, so that a leap can also start where all the children have ended.
    for (std::int32_t target = 1; target < 5200;
         target = any.document() + 1 + static_cast<std::int32_t>(random() % 90)) {
      const auto first = expected.lower_bound(target);
      const std::int32_t found = any.zrsdcfnd(target);
      ASSERT_EQ(found, first == expected.end() ? no_document : first->first)
          << count << " children, from " << target;
      // Leaving here keeps the next target from being reckoned from no_document, and the end of
      // the map from being read through first.
      if (found == no_document) break;
      std::vector<PositionRecord> positions;
      any.zrswdout({}, &positions);
      std::vector<PositionRecord> wanted = first->second;
      std::ranges::sort(positions);
      std::ranges::sort(wanted);
      EXPECT_EQ(positions, wanted) << count << " children, at " << found;
    }
  }
}

// Two children take a way of their own; an empty child, or one that ends early, ends the AND.
TEST(AllOf, GivesTheDocumentsThatEveryChildMatches) {
  // The third number cuts the first child short: 900 ends it early, 1 empties it, as documents
  // start at 1, and a number equal to the second leaves it whole.
  const struct {
    std::size_t children;
    std::int32_t documents;
    std::int32_t first_child_ends;
  } cases[] = {{2, 5000, 5000}, {2, 5000, 900}, {2, 5000, 1}, {3, 5000, 5000}, {8, 3000, 3000}};
  for (const auto& [count, documents, first_child_ends] : cases) {
    Children children(count, documents, static_cast<unsigned>(count + first_child_ends));
    std::erase_if(children.hits.front(),
                  [end = first_child_ends](const StoredHit& hit) { return hit.document >= end; });
    std::vector<std::int32_t> expected;
    // An intersection holds nothing that the first child lacks, so only its documents are tried.
    // The binary search relies on each list being in order of documents.
    for (const auto& [document, positions] : children.hits.front()) {
      if (std::ranges::all_of(children.hits, [document](const std::vector<StoredHit>& own) {
            return std::ranges::binary_search(own, document, {}, &StoredHit::document);
          })) {
        expected.push_back(document);
      }
    }
    AllOf all(children.cursors());
    std::vector<std::int32_t> found;
    for (std::int32_t document = all.zrsdcfnd(1); document != no_document;
         document = all.zrsdcfnd(document + 1)) {
      found.push_back(document);
    }
    EXPECT_EQ(found, expected) << count << " children, the first ending at " << first_child_ends;
  }
}

TEST(AllOf, CountsTheWordsOfAChildThatDoesNotCountOnlyToListTheirPositions) {
  Children children(2, 3000, 5);
  AllOf all(children.cursors(), {true, false});
  std::uint32_t hits = 0;
  for (std::int32_t document = all.zrsdcfnd(1); document != no_document;
       document = all.zrsdcfnd(document + 1), ++hits) {
    // Without a list the second child's score has to stay at 0; the same request with a list has
    // to raise it.
    all.zrswdout({}, nullptr);
    EXPECT_EQ(children.scores[1], 0U) << document;
    std::vector<PositionRecord> positions;
    all.zrswdout({}, &positions);
    EXPECT_NE(children.scores[1], 0U) << document;
    // Back to 0, or the check at the next document would see the count of this one.
    children.scores[1] = 0;
  }
  EXPECT_GT(hits, 0U);
  // The first child is counted by both calls, with at least one position each time, hence at least
  // twice for each hit.
  EXPECT_GE(children.scores[0], 2 * hits);
}

// A child that gives no more of its matches than it is asked for, and one after them.
class Sparing final : public Cursor {
 public:
  Sparing(std::vector<StoredHit> hits, std::uint32_t& score)
      : list_(std::move(hits), true, score) {}

  Spans zrswdfnd() override { return list_.zrswdfnd(); }
  Spans matches_before(std::int64_t limit) override {
    const Spans all = list_.zrswdfnd();
    const Spans after = from_position(all, limit);
    // With matches at 3, 10 and 20 and a limit of 10, two do not begin before the limit, so 3 - 2
    // + 1 = 2 are given: 3 and the extra 10. With a limit of 30 there is no extra to add, and all
    // 3 are given.
    return all.first(all.size() - after.size() + (after.empty() ? 0 : 1));
  }
  void zrswdout(Stretch stretch, PositionList positions) override {
    list_.zrswdout(stretch, positions);
  }

 private:
  // Called only for a target past this cursor's own document. The list then moves to the document
  // that is returned, so the two stay in step.
  std::int32_t advance_to(std::int32_t target) override { return list_.zrsdcfnd(target); }

  StoredList list_;
};

// The children's matches interleave and repeat, so that each merge lands between the ones before.
TEST(AnyOf, GivesTheMatchesOfAllItsChildrenAtADocumentInOrderAsFarAsAsked) {
  std::mt19937 random(7);
  std::vector<std::vector<StoredHit>> hits(6);
  std::vector<std::uint32_t> scores(hits.size());
  for (std::int32_t document = 1; document < 400; ++document) {
    for (auto& own : hits) {
      if (random() % 3 == 0) continue;
      std::vector<PositionRecord> positions;
      for (PositionRecord position = random() % 5; position < 60; position += 1 + random() % 8) {
        positions.push_back(position << 8 | (1 + random() % 2));
      }
      own.push_back({document, positions});
    }
  }
  Cursors cursors;
  for (std::size_t child = 0; child < hits.size(); ++child)
    cursors.push_back(std::make_unique<Sparing>(hits[child], scores[child]));
  AnyOf any(std::move(cursors));
  for (std::int32_t document = any.zrsdcfnd(1); document != no_document;
       document = any.zrsdcfnd(document + 1)) {
    // Equal spans of different children are all kept, so the cursor has to give a span as many
    // times as children hold it.
    std::vector<Span> expected;
    for (const auto& own : hits) {
      const auto found = std::ranges::find(own, document, &StoredHit::document);
      if (found == own.end()) continue;
      for (const PositionRecord record : found->positions) {
        expected.push_back(
            {static_cast<std::int32_t>(record >> 8), static_cast<std::uint8_t>(record)});
      }
    }
    std::ranges::sort(expected);
    // Those before a limit first, which must leave all of them to be asked for after.
    const std::int64_t limit = random() % 64;
    std::vector<Span> before;
    // Matches from the limit on may be given as well, and are left out of the comparison.
    for (const Span span : any.matches_before(limit)) {
      if (span.position < limit) before.push_back(span);
    }
    const Spans from_limit = from_position(expected, limit);
    EXPECT_EQ(before, std::vector<Span>(std::as_const(expected).data(), from_limit.data()))
        << document << ", before " << limit;
    const Spans spans = any.zrswdfnd();
    EXPECT_EQ(std::vector<Span>(spans.begin(), spans.end()), expected) << document;
  }
}

}  // namespace
}  // namespace orvex
