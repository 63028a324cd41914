// Term cursors against postings that a plain encoder wrote.
#include "engine/search/evaluation/postings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <utility>

#include "engine/base/record_file.h"
#include "engine/search/evaluation/boolean.h"
#include "engine/search/evaluation/proximity.h"
#include "engine/search/failure.h"
#include "engine/store/dictionary/postings.h"
#include "tests/support/engine/engine_fixture.h"

namespace orvex {
namespace {

// A plain model of one document, which the tests compare with what a cursor gives. The positions
// must rise, as `encoded` writes differences between them, and there must be at least one:
// `read_plainly` takes a document without positions for damage.
struct Document {
  std::int32_t number;
  std::vector<std::int32_t> positions;
};

// Positions as differences from the one before, the first from -1; documents likewise from 0.
Bytes encoded(const std::vector<Document>& documents) {
  // Document 3 with positions 0 and 4, then document 5 with position 2, become 3, 1, 4,
  // `next_document`, 2, 3, `end_of_term`: 3 - 0, 0 - (-1), 4 - 0, the marker, 5 - 3, 2 - (-1) and
  // the closing marker.
  Bytes bytes;
  ByteWriter out(bytes);
  std::int32_t last_document = 0;
  for (const auto& [number, positions] : documents) {
    // The marker stands between documents, not before the first. A last document of 0 means that
    // nothing has been written yet, so document numbers have to begin above 0.
    if (last_document != 0) out.u8(postings::next_document);
    write_varint(out, number - last_document);
    last_document = number;
    std::int32_t last = -1;
    // `last` starts again at -1 for each document, so that a word at position 0 is written as 1
    // and a difference of 0 does not occur in rising positions.
    for (const std::int32_t position : positions)
      write_varint(out, position - std::exchange(last, position));
  }
  out.u8(postings::end_of_term);
  return bytes;
}

// Gaps of one, two, three and five bytes, in runs that begin anywhere in a window of eight bytes.
std::vector<Document> mixed_documents() {
  // The values lie on both sides of each change of width: 127 is the last gap of one byte and 128
  // the first of two, 16383 and 16384 part two bytes from three, 0x37FFFF and 0x380000 three from
  // five.
  constexpr std::int32_t gaps[] = {1, 127, 128, 16383, 16384, 0x37FFFF, 0x380000};
  // A fixed seed gives the same documents on each run, so a failure can be repeated.
  std::mt19937 random(17);
  std::vector<Document> documents;
  std::int32_t number = 0;
  for (int count = 1; count <= 60; ++count) {
    // The steps go 2, 3, 1 and round again, so the numbers begin 2, 5, 6, 8, 11, 12. Some
    // neighbours are adjacent and others leave numbers between them that no document has, and the
    // tests ask for both.
    Document& document = documents.emplace_back(Document{number += 1 + count % 3, {}});
    // From 0 in place of -1, the first difference written is one more than the gap chosen: a first
    // gap of 127 is written as 128 and takes two bytes.
    std::int64_t position = count % 5 == 0 ? 0 : -1;
    for (int i = 0; i < count; ++i) {
      const bool mostly_short = count % 4 != 3;
      const std::int32_t gap = mostly_short ? 1 + static_cast<std::int32_t>(random() % 200)
                                            : gaps[random() % std::size(gaps)];
      // The sum is made in 64 bits, so a position past the highest is seen here and does not wrap
      // around. The document then keeps the positions it has, fewer than `count`.
      if (position + gap > highest_position) break;
      document.positions.push_back(static_cast<std::int32_t>(position += gap));
    }
  }
  return documents;
}

// Documents of hundreds of gaps of one byte and two, so that runs of bytes with the high bit, of
// either length, cross from one block of 64 bytes to the next; and documents with one gap of three
// or five bytes at each place of such a block.
std::vector<Document> long_documents() {
  std::mt19937 random(23);
  std::vector<Document> documents;
  // Appends a document of 400 positions numbered one after the last. The gap comes from a function
  // of its index, so a caller can put a special gap at a chosen place.
  const auto add = [&documents](auto gap) {
    constexpr int count = 400;
    const std::int32_t number = documents.empty() ? 1 : documents.back().number + 1;
    Document& document = documents.emplace_back(Document{number, {}});
    std::int64_t position = -1;
    for (int i = 0; i < count; ++i)
      document.positions.push_back(static_cast<std::int32_t>(position += gap(i)));
  };
  for (int lead = 0; lead < 4; ++lead) {
    // Every byte has the high bit, from the lead of one-byte gaps on.
    add([lead, &random](int i) { return i < lead ? 1 : 0x80 + static_cast<int>(random() % 0x80); });
    // About half of the gaps are drawn from 1 to 0x7F and the rest from 1 to 0x3FFF, so numbers of
    // one byte and two alternate without a pattern.
    add([&random](int) {
      const bool short_gap = random() % 2 == 0;
      return 1 + static_cast<int>(random() % (short_gap ? 0x7F : 0x3FFF));
    });
  }
  // The place counts gaps, not bytes. Gaps in front of it repeat as 0x90, 5, 5, which take 2 + 1 +
  // 1 bytes, so a long gap at place 3 begins four bytes into the positions, and one at place 6
  // eight bytes in.
  for (int place = 0; place < 70; ++place) {
    for (const std::int32_t long_gap : {0x4000, 0x380000}) {
      add([place, long_gap](int i) { return i == place ? long_gap : i % 3 == 0 ? 0x90 : 5; });
    }
  }
  return documents;
}

// Holds one term's postings in memory and makes fresh cursors over them. The cursors point into
// the fixture's bytes and add to its `score`, so they must not outlive it, and a test sets the
// score back to 0 between counts.
class TermCursors : public testing::Test {
 protected:
  TermCursors() : TermCursors(mixed_documents()) {}
  explicit TermCursors(std::vector<Document> documents)
      : documents(std::move(documents)), term_(area_, NodeKind::term) {
    // The extent is the width of every span the cursor gives; with 1, a span covers just the
    // position it begins at.
    term_.extent = 1;
    TermCursor::append_stop_bytes(postings_);
  }

  std::unique_ptr<TermCursor> cursor() {
    auto cursor = std::make_unique<TermCursor>(nullptr, term_, score);
    // The view leaves out the stop bytes, but they stay behind it in memory, as `read_from`
    // demands of postings that are read in place.
    cursor->read_from(ByteView(postings_).first(postings_.size() - TermCursor::stop_bytes));
    return cursor;
  }

  const std::vector<Document> documents;
  std::uint32_t score = 0;

 private:
  // Members are initialized in the order of their declaration, so `documents` has to stand above
  // this line, and `area_` above the node that is built on it.
  Bytes postings_ = encoded(documents);
  ZRSAREA area_{ZRQNODE::cost, ZRQNODE::cost};
  ZRQNODE term_;
};

TEST_F(TermCursors, CountAndDecodeEachDocumentsPositionsAsWritten) {
  // One pass counts from the encoded positions alone, the other after all of them have been
  // decoded. Both ways must come to the same number.
  for (const bool decoded : {false, true}) {
    const auto cursor = this->cursor();
    for (const auto& [number, positions] : documents) {
      ASSERT_EQ(cursor->zrsdcfnd(number), number);
      std::vector<std::int32_t> found;
      if (decoded) {
        for (const Span span : cursor->zrswdfnd()) found.push_back(span.position);
        EXPECT_EQ(found, positions) << number;
      }
      cursor->zrswdout({}, nullptr);
      // Taking the score and putting 0 in its place lets the next document be counted from
      // nothing; the cursor itself only adds to it.
      EXPECT_EQ(std::exchange(score, 0), positions.size()) << number;
      // This may already land on the next document, as from 5 to 6. The loop then asks for 6 while
      // the cursor stands there, and it must stay and not move past.
      cursor->zrsdcfnd(number + 1);
    }
    EXPECT_EQ(cursor->document(), no_document);
  }
}

TEST_F(TermCursors, SkipToALaterDocumentOverTheOnesBetween) {
  // A step of n passes over n - 1 documents without their positions being read or counted, from
  // one up to seven.
  for (std::size_t step = 2; step < 9; ++step) {
    const auto cursor = this->cursor();
    for (std::size_t i = step; i < documents.size(); i += step) {
      // The target is the first number after the document before, which need not belong to any
      // document: with a step of 2 the cursor is asked for 9, past document 8, and must find 11.
      ASSERT_EQ(cursor->zrsdcfnd(documents[i - 1].number + 1), documents[i].number);
      cursor->zrswdout({}, nullptr);
      EXPECT_EQ(std::exchange(score, 0), documents[i].positions.size()) << i;
    }
  }
}

// A phrase asks for a word's positions up to a limit, and a count for a stretch asks for more.
TEST_F(TermCursors, DecodeAsFarAsAskedAndOnFromThere) {
  std::mt19937 random(29);
  const auto cursor = this->cursor();
  for (const auto& [number, positions] : documents) {
    ASSERT_EQ(cursor->zrsdcfnd(number), number);
    // Limits are exclusive. Both of these ask for nothing, since no position lies below 0.
    std::vector<std::int64_t> limits = {-1, 0};
    for (int i = 0; i < 4; ++i) {
      // A limit at a position leaves that position out and one higher takes it in, so each pick
      // tries both sides of the border.
      const std::int32_t at = positions[random() % positions.size()];
      limits.insert(limits.end(), {std::int64_t{at}, std::int64_t{at} + 1});
    }
    std::ranges::sort(limits);
    // Now and then a lower limit after a higher one.
    std::swap(limits[1], limits[limits.size() / 2]);
    // The ten limits were sorted and then the second exchanged with the sixth. Thus a middling
    // limit comes early, and limit 0 arrives when much has been decoded already, which must not
    // lose or repeat anything.
    for (const std::int64_t limit : limits) {
      const Spans found = cursor->matches_before(limit);
      ASSERT_LE(found.size(), positions.size());
      for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].position, positions[i]);
      const auto before = std::ranges::count_if(positions, [limit](auto p) { return p < limit; });
      // The cursor may return more than was asked for, as what an earlier, higher limit had
      // decoded is still there. So the spans have to be a correct beginning of the positions that
      // reaches at least to the limit.
      EXPECT_GE(std::ssize(found), before) << number << ", before " << limit;
      std::vector<PositionRecord> listed;
      cursor->zrswdout({limit / 2, limit}, &listed);
      std::vector<PositionRecord> expected;
      for (const std::int32_t position : positions) {
        // A record has the position above its low byte, which is 1 here: position 5 becomes 0x501.
        // Positions from 0x1000000 on do not fit in the 24 bits left and are expected to be
        // missing from the list.
        if (position >= limit / 2 && position < limit && position < 0x1000000)
          expected.push_back(static_cast<PositionRecord>(position) << 8 | 1);
      }
      EXPECT_EQ(listed, expected) << number << ", before " << limit;
      // The lists are what is checked here, so whatever these calls added to the score is dropped.
      score = 0;
    }
    // After all the partial requests, a request for everything must still give each position once
    // and in order.
    std::vector<std::int32_t> all;
    for (const Span span : cursor->zrswdfnd()) all.push_back(span.position);
    EXPECT_EQ(all, positions) << number;
  }
}

// Two forms of a first word, at even and at odd positions, and a second word at a few places; a
// phrase of the two matches wherever the second follows either form at once.
TEST(PhraseOfTerms, MatchesAndCountsWhereTheSecondWordFollowsTheFirst) {
  std::mt19937 random(31);
  std::vector<Document> firsts[2];
  std::vector<Document> seconds;
  for (std::int32_t number = 1; number < 400; ++number) {
    // In every third document all positions are multiples of 150, so no two are neighbours. Both
    // words may occur there, but the phrase cannot, and its cursor has to pass the document by.
    const std::int32_t spread = number % 3 == 0 ? 150 : 1;
    std::vector<std::int32_t> forms[2];
    for (std::int32_t position = 0; position < 400; ++position) {
      // The form is chosen by the position before it is spread, so the two forms never share a
      // place, and a second word has at most one form right in front of it.
      if (random() % 10 < 3) forms[position % 2].push_back(position * spread);
    }
    std::vector<std::int32_t> second;
    for (std::uint32_t i = random() % 4; i > 0; --i)
      second.push_back(static_cast<std::int32_t>(random() % 400) * spread);
    std::ranges::sort(second);
    // The same place may be drawn twice. It is kept once, as positions must rise and the expected
    // matches are looked up by binary search.
    second.erase(std::ranges::unique(second).begin(), second.end());
    for (int form = 0; form < 2; ++form) {
      // A document without the word is left out of that word's postings, since postings cannot
      // hold a document without positions. The lists therefore name different documents.
      if (!forms[form].empty()) firsts[form].push_back({number, forms[form]});
    }
    if (!second.empty()) seconds.push_back({number, second});
  }

  ZRSAREA area{ZRQNODE::cost, ZRQNODE::cost};
  // A deque leaves references to its elements valid when more are added at the end. The cursors go
  // on reading the earlier bytes in place while later terms are built.
  std::deque<ZRQNODE> terms;
  std::deque<Bytes> postings;
  std::uint32_t scores[3] = {};
  const auto term = [&](const std::vector<Document>& documents, std::uint32_t& score) {
    ZRQNODE& node = terms.emplace_back(area, NodeKind::term);
    node.extent = 1;
    Bytes& bytes = postings.emplace_back(encoded(documents));
    // The stop bytes go in before the cursor gets its view, because appending may move the bytes
    // to other memory.
    TermCursor::append_stop_bytes(bytes);
    auto cursor = std::make_unique<TermCursor>(nullptr, node, score);
    cursor->read_from(ByteView(bytes).first(bytes.size() - TermCursor::stop_bytes));
    return cursor;
  };
  Cursors first_forms;
  first_forms.push_back(term(firsts[0], scores[0]));
  first_forms.push_back(term(firsts[1], scores[1]));
  Cursors second_forms;
  second_forms.push_back(term(seconds, scores[2]));
  Cursors parts;
  parts.push_back(std::make_unique<AnyOf>(std::move(first_forms)));
  parts.push_back(std::make_unique<AnyOf>(std::move(second_forms)));
  Phrase phrase(std::move(parts), {0, 0});

  // What the phrase should give in one document: its spans, and how often each term took part, in
  // the order of `scores`: the even form, the odd form, the second word.
  struct Match {
    std::vector<Span> spans;
    std::array<std::uint32_t, 3> counts{};
  };
  // The map is ordered by document number, the order in which the phrase must come upon them, so
  // one iterator can keep pace with the cursor.
  std::map<std::int32_t, Match> expected;
  for (const Document& second : seconds) {
    Match match;
    for (int form = 0; form < 2; ++form) {
      const auto found = std::ranges::find(firsts[form], second.number, &Document::number);
      if (found == firsts[form].end()) continue;
      for (const std::int32_t position : found->positions) {
        if (!std::ranges::binary_search(second.positions, position + 1)) continue;
        // A match covers both words, so its extent is 2. With the first word at 4 and the second
        // at 5, the span is {4, 2}.
        match.spans.push_back({position, 2});
        ++match.counts[form];
        ++match.counts[2];
      }
    }
    // Matches were gathered form by form, say 4, 10 and then 7, while the phrase gives them by
    // position.
    std::ranges::sort(match.spans);
    if (!match.spans.empty()) expected.emplace(second.number, match);
  }
  // Guards against a test that passes because hardly any document matches.
  ASSERT_GT(expected.size(), 50);
  auto next = expected.begin();
  for (std::int32_t number = phrase.zrsdcfnd(1); number != no_document;
       number = phrase.zrsdcfnd(number + 1), ++next) {
    ASSERT_NE(next, expected.end()) << number;
    ASSERT_EQ(number, next->first);
    // Only words that are part of a match may be counted. A first word that is not followed by the
    // second adds nothing to its score.
    phrase.zrswdout({}, nullptr);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(std::exchange(scores[i], 0), next->second.counts[i]) << number;
    const Spans spans = phrase.zrswdfnd();
    EXPECT_EQ(std::vector<Span>(spans.begin(), spans.end()), next->second.spans) << number;
  }
  // The loop notices a document too many; this notices documents that the phrase never reached.
  EXPECT_EQ(next, expected.end());
}

class LongTermCursors : public TermCursors {
 protected:
  LongTermCursors() : TermCursors(long_documents()) {}
};

TEST_F(LongTermCursors, CountEachDocumentsPositionsAcrossBlocks) {
  const auto cursor = this->cursor();
  for (const auto& [number, positions] : documents) {
    ASSERT_EQ(cursor->zrsdcfnd(number), number);
    // Counting comes first, while the positions are still encoded, so that it has to run over the
    // blocks of bytes. Decoding the same document afterwards must not be upset by it.
    cursor->zrswdout({}, nullptr);
    EXPECT_EQ(std::exchange(score, 0), positions.size()) << number;
    std::vector<std::int32_t> found;
    for (const Span span : cursor->zrswdfnd()) found.push_back(span.position);
    EXPECT_EQ(found, positions) << number;
  }
  EXPECT_EQ(cursor->zrsdcfnd(documents.back().number + 1), no_document);
}

// Numbers of one byte and two, now and then a longer one, as a document's positions give them: a
// first byte below 0x80 stands alone, one below 0xC0 takes any byte after it, a higher one begins a
// longer number.
Bytes short_numbers(std::mt19937& random, std::size_t count) {
  Bytes bytes;
  std::uniform_int_distribution<int> any(0, 0xFF);
  std::uniform_int_distribution<int> kind(0, 99);
  // Gives a byte from `low` to `high`, both included. The sizes of the ranges used here all divide
  // 256, so the remainder favours no value.
  const auto in = [&](int low, int high) {
    return static_cast<std::uint8_t>(low + any(random) % (high - low + 1));
  };
  for (std::size_t i = 0; i < count; ++i) {
    const int chosen = kind(random);
    // Of a hundred draws, one gives a longer number, 59 a number of two bytes and 40 one of a
    // single byte.
    if (chosen == 0) {
      // The first byte alone is enough, since a skip has to stop in front of it. What comes after
      // is never taken for the rest of the number.
      bytes.push_back(in(0xC0, 0xFF));
    } else if (chosen < 60) {
      bytes.push_back(in(0x80, 0xBF));
      bytes.push_back(in(0x00, 0xFF));
    } else {
      bytes.push_back(in(0x00, 0x7F));
    }
  }
  return bytes;
}

// Where a skip ends and how many numbers it passed, read a byte at a time.
void expect_counted(ByteView bytes, const std::uint8_t* stop, std::uint32_t numbers) {
  constexpr std::uint8_t two_bytes = 0x80;
  constexpr std::uint8_t longer = 0xC0;
  const std::uint8_t* at = bytes.data();
  std::uint32_t counted = 0;
  // A stop inside a number is stepped over and caught below: with bytes 05 81 20 and a stop at
  // offset 2, the walk goes from 0 to 1 to 3 and does not meet it.
  while (at < stop) {
    ASSERT_LT(at[0], longer) << "a longer number passed at " << at - bytes.data();
    at += at[0] >= two_bytes ? 2 : 1;
    ++counted;
  }
  ASSERT_EQ(at, stop) << "the skip ends inside a number";
  EXPECT_EQ(counted, numbers);
  // A skip may leave up to 64 bytes at the end for its caller. With more left than that, the only
  // reason to stop is a longer number.
  const std::size_t rest = bytes.data() + bytes.size() - stop;
  if (rest > 64) {
    EXPECT_GE(stop[0], longer) << "stopped early";
  }
}

TEST(PositionBlocks, EveryLoopStepsAndCountsAsAByteAtATime) {
  std::mt19937 random(17);
  const auto skippers = position_blocks::skippers();
  for (int run = 0; run < 400; ++run) {
    Bytes bytes = short_numbers(random, static_cast<std::size_t>(run) * 3);
    // These zeros lie inside the range given to the skips and read as numbers of one byte. Run 0
    // has nothing else.
    bytes.insert(bytes.end(), TermCursor::stop_bytes, 0);
    std::optional<std::pair<const std::uint8_t*, std::uint32_t>> first;
    for (const auto skip : skippers) {
      std::uint32_t numbers = 0;
      const std::uint8_t* stop = skip(bytes.data(), bytes.data() + bytes.size(), numbers);
      expect_counted(bytes, stop, numbers);
      if (!first) first.emplace(stop, numbers);
      // The right count alone is not enough: every loop must also stop at the same byte as the
      // first one did.
      EXPECT_EQ(std::pair(stop, numbers), *first) << "the loops disagree, run " << run;
    }
  }
}

// Documents of every kind: steps of one byte to five between their numbers, and positions whose
// gaps take one byte to five, in documents of every length, so that markers fall at every offset
// of a block.
std::vector<Document> random_documents(std::mt19937& random, std::size_t count,
                                       std::int32_t number = 0) {
  const auto in = [&random](std::int64_t low, std::int64_t high) {
    return static_cast<std::int32_t>(low + static_cast<std::int64_t>(random() % (high - low + 1)));
  };
  const auto long_number = [&] {
    // One long number in four takes five bytes, the others three.
    return random() % 4 == 0 ? in(0x380000, 0x7FFFFFF) : in(0x4000, 0x37FFFF);
  };
  std::vector<Document> documents;
  for (std::size_t i = 0; i < count && number < no_document - 1; ++i) {
    const unsigned kind = random() % 16;
    // Of sixteen draws, eleven give a step of 1 to 3, four a step of two bytes and one a longer
    // step.
    const std::int32_t step = kind < 11 ? in(1, 3) : kind < 15 ? in(0x80, 0x3FFF) : long_number();
    // Comparing with the room that is left avoids a sum that could overflow. A step that does not
    // fit uses up its turn, so near the highest number fewer documents come out than `count`.
    if (step >= no_document - number) continue;
    Document& document = documents.emplace_back(Document{number += step, {}});
    const unsigned style = random() % 4;
    const std::size_t positions = random() % 3 == 0 ? in(1, 4) : in(1, 250);
    std::int64_t position = -1;
    for (std::size_t j = 0; j < positions; ++j) {
      const unsigned pick = random() % 64;
      // Style 0 has gaps of one byte throughout. The others mix one byte and two about evenly, and
      // style 3 puts in a long gap about once in 64.
      const std::int32_t gap = style == 0                ? in(1, 0x7F)
                               : pick == 0 && style == 3 ? long_number()
                               : pick < 32               ? in(1, 0x7F)
                                                         : in(0x80, 0x3FFF);
      if (position + gap > highest_position) break;
      document.positions.push_back(static_cast<std::int32_t>(position += gap));
    }
  }
  return documents;
}

// A document as read number by number: its number, how many positions it has, where they begin
// and where the next document begins.
struct PlainDocument {
  // Places are offsets into the term and not pointers, so that readings of different copies of the
  // bytes can be compared. A reading that does not know a place leaves it 0.
  std::int32_t number;
  std::uint32_t count;
  std::size_t positions;
  std::size_t next;
};

// The documents are the sound ones in front of the damage; the damaged one itself is not among
// them.
struct PlainReading {
  std::vector<PlainDocument> documents;
  bool damaged = false;
};

// Reads up to `most` documents of `term` from `at` on, after document `last`, to the first one
// that is damaged or does not end in `term`.
PlainReading read_plainly(ByteView term, std::size_t at = 0, std::int32_t last = 0,
                          std::size_t most = std::numeric_limits<std::size_t>::max()) {
  using namespace ZRVARINT;
  PlainReading reading;
  // Whether a whole number or marker lies at `at`. The first byte must be inside before its length
  // can be looked up, and then the rest must be inside too.
  const auto fits = [&] { return at < term.size() && at + length(term[at]) <= term.size(); };
  while (reading.documents.size() < most) {
    if (!fits()) return {reading.documents, true};
    const std::uint8_t* number = term.data() + at;
    // `decode` moves the pointer past the number, and the next line takes from it where the
    // positions begin.
    const std::int32_t step = decode(number);
    const std::size_t positions = at = number - term.data();
    std::uint32_t count = 0;
    for (; fits() && !is_marker(term[at]); ++count) at += length(term[at]);
    // The loop above ends at a marker or where the bytes run out. If something still fits here it
    // is a marker, so a document cut off before its marker counts as damaged even if all its
    // positions were there.
    if (!fits()) return {reading.documents, true};
    const std::uint8_t marker = term[at++];
    // Besides a marker of another kind, damage is a document without positions, one that does not
    // come after the document before, and one whose number would reach `no_document`.
    if ((marker != postings::next_document && marker != postings::end_of_term) || count == 0 ||
        step < 1 || step >= no_document - last) {
      return {reading.documents, true};
    }
    reading.documents.push_back({last += step, count, positions, at});
    // Bytes after the end of the term are not looked at. Reaching `most` documents without this
    // marker is no damage either.
    if (marker == postings::end_of_term) break;
  }
  return reading;
}

std::vector<std::vector<Document>> random_terms() {
  std::mt19937 random(29);
  std::vector<std::vector<Document>> terms;
  for (int i = 0; i < 6; ++i) terms.push_back(random_documents(random, 12 + i * 6));
  // Near the highest number a document can have.
  terms.push_back(random_documents(random, 40, no_document - 30000));
  return terms;
}

TEST(PositionBlocks, EveryReaderReadsAsNumberByNumberWhereverTheBytesInMemoryEnd) {
  std::mt19937 random(31);
  for (const auto& documents : random_terms()) {
    const Bytes term = encoded(documents);
    const PlainReading whole = read_plainly(term);
    ASSERT_FALSE(whole.damaged);
    // Whatever follows in memory, as another term's postings would.
    Bytes bytes = term;
    for (std::size_t i = 0; i < TermCursor::stop_bytes + ZRVARINT::longest; ++i)
      bytes.push_back(static_cast<std::uint8_t>(random()));
    // Documents whose step from the one before takes three bytes or more. A block reader may leave
    // such a document to plain reading, so their number bounds how often that may happen.
    std::size_t long_steps = 0;
    for (std::size_t i = 0; i < whole.documents.size(); ++i) {
      const std::size_t at = i == 0 ? 0 : whole.documents[i - 1].next;
      long_steps += term[at] >= ZRVARINT::three_bytes;
    }
    for (const auto reader : position_blocks::readers()) {
      // Tries every length of the term in memory, from nothing to all of it, so that the end falls
      // inside numbers, on markers and between documents.
      for (std::size_t end = 0; end <= term.size(); ++end) {
        // As the cursor does: a batch at a time, and one document plainly where a batch is empty.
        std::vector<PlainDocument> read;
        std::size_t plain_ones = 0;
        std::int32_t last = 0;
        for (std::size_t at = 0;
             read.empty() || term[read.back().next - 1] != postings::end_of_term;) {
          // Room for five is less than a term holds, so a reader must stop at a full batch and go
          // on from there with the right last document.
          std::array<position_blocks::Document, 5> batch;
          const std::uint8_t* next = bytes.data() + at;
          const std::size_t count = reader(next, bytes.data() + end, last, batch);
          // A reader tells where it stopped but not where each document ended, so `next` stays 0
          // here and is filled in below for the last of the batch alone.
          for (const auto& [number, numbers, positions] : std::span(batch).first(count)) {
            read.push_back(
                {number, numbers, static_cast<std::size_t>(positions - bytes.data()), 0});
          }
          if (count != 0) {
            read.back().next = at = next - bytes.data();
            last = read.back().number;
            continue;
          }
          // An empty batch means either that the reader declines the next document or that it is
          // not all in memory. Reading one plainly within the same end tells which: when that
          // fails too, nothing whole is left.
          const PlainReading one = read_plainly(ByteView(term).first(end), at, last, 1);
          if (one.damaged) break;
          ++plain_ones;
          read.push_back(one.documents.front());
          at = read.back().next;
          last = read.back().number;
        }
        // Close to the highest number the readers may decline more documents than those with long
        // steps, so the bound on plain readings is not applied there.
        const bool near_the_highest =
            !whole.documents.empty() && whole.documents.front().number > no_document / 2;
        if (!near_the_highest) {
          EXPECT_LE(plain_ones, long_steps) << "read plainly for no reason, end " << end;
        }
        // The documents that end at or before `end` are the ones to be found, no more and no
        // fewer.
        std::size_t expected = 0;
        while (expected < whole.documents.size() && whole.documents[expected].next <= end)
          ++expected;
        ASSERT_EQ(read.size(), expected) << "end " << end;
        for (std::size_t i = 0; i < expected; ++i) {
          const PlainDocument& want = whole.documents[i];
          EXPECT_EQ(read[i].number, want.number) << i << ", end " << end;
          EXPECT_EQ(read[i].count, want.count) << i << ", end " << end;
          EXPECT_EQ(read[i].positions, want.positions) << i << ", end " << end;
          // Known just for the last document of a batch and for those read plainly.
          if (read[i].next != 0) {
            EXPECT_EQ(read[i].next, want.next) << i << ", end " << end;
          }
        }
      }
    }
  }
}

// Postings read from a file a buffer at a time, and postings that are damaged.
class TermCursorsAtWork : public test::EngineTest {
 protected:
  TermCursorsAtWork() : term_(area_, NodeKind::term) { term_.extent = 1; }
  // `zrsquit` lives longer than the test, so an error provoked here must not be left for the next
  // one.
  ~TermCursorsAtWork() override { zrsquit = Error::none; }

  // Refills the one node for each cursor. Counts of 0 stand for a dictionary that has none, and
  // the cursor then has nothing to hold the length of the list against.
  std::unique_ptr<TermCursor> cursor(Offset offset, std::size_t length, std::int32_t documents = 0,
                                     std::int32_t occurrences = 0) {
    term_.postings.offset = offset;
    term_.postings.length = static_cast<Offset>(length);
    term_.documents = documents;
    term_.occurrences = occurrences;
    return std::make_unique<TermCursor>(api, term_, score);
  }

  // Walks a cursor to its end: the numbers and counts of what it found, and whether it reported
  // damage, as a search does.
  PlainReading walk(TermCursor& cursor) {
    // Cleared first, so that an error found after the loop arose in this walk. The loop ends in
    // the same way for damage as for the end of the list, and only `zrsquit` tells them apart.
    zrsquit = Error::none;
    zrecall(api);
    PlainReading found;
    for (std::int32_t number = cursor.zrsdcfnd(1); number != no_document;
         number = cursor.zrsdcfnd(number + 1)) {
      cursor.zrswdout({}, nullptr);
      found.documents.push_back({number, std::exchange(score, 0), 0, 0});
    }
    found.damaged = zrsquit != Error::none;
    if (found.damaged) {
      EXPECT_EQ(error(), Error::index_damaged);
    }
    return found;
  }

  std::uint32_t score = 0;

 private:
  ZRSAREA area_{ZRQNODE::cost, ZRQNODE::cost};
  ZRQNODE term_;
};

void expect_found(const PlainReading& found, const PlainReading& expected,
                  const std::string& what) {
  EXPECT_EQ(found.damaged, expected.damaged) << what;
  ASSERT_EQ(found.documents.size(), expected.documents.size()) << what;
  for (std::size_t i = 0; i < found.documents.size(); ++i) {
    EXPECT_EQ(found.documents[i].number, expected.documents[i].number) << i << ", " << what;
    EXPECT_EQ(found.documents[i].count, expected.documents[i].count) << i << ", " << what;
  }
}

TEST_F(TermCursorsAtWork, ReadAsNumberByNumberWhereverABufferEnds) {
  constexpr std::size_t lead = 3;
  for (const auto& documents : random_terms()) {
    const Bytes term = encoded(documents);
    // The postings lie between foreign bytes: markers before them, and after them 0x85, which
    // begins a number of two bytes. A cursor that read outside its stretch would take these for
    // part of the list.
    Bytes file(lead, postings::next_document);
    file.insert(file.end(), term.begin(), term.end());
    file.insert(file.end(), lead, 0x85);
    const int slot = zrrfopen(
        api, scratch.write("postings", {reinterpret_cast<const char*>(file.data()), file.size()}),
        Open::read);
    ASSERT_GE(slot, 0);
    // Every size from 8 to 80, then 117, 154 and 191, so that a buffer's end falls at many
    // different points of a document.
    for (std::size_t buffer_size = 8; buffer_size < 200; buffer_size += buffer_size < 80 ? 1 : 37) {
      const auto cursor = this->cursor(lead, term.size());
      cursor->read_from(slot, lead, buffer_size);
      for (const auto& [number, positions] : documents) {
        ASSERT_EQ(cursor->zrsdcfnd(number), number) << "buffer of " << buffer_size;
        std::vector<std::int32_t> found;
        for (const Span span : cursor->zrswdfnd()) found.push_back(span.position);
        EXPECT_EQ(found, positions) << number << ", buffer of " << buffer_size;
      }
      EXPECT_EQ(cursor->zrsdcfnd(documents.back().number + 1), no_document);
      EXPECT_EQ(zrsquit, Error::none);
    }
    EXPECT_EQ(zrrfcls(api, slot), 0);
  }
}

TEST_F(TermCursorsAtWork, DamagedPostingsEndTheCursorAfterTheSoundDocuments) {
  std::mt19937 random(37);
  const Bytes sound = encoded(random_documents(random, 5));
  std::vector<std::pair<std::string, Bytes>> cases;
  // Every shorter length, down to no bytes at all. Each such list lacks its closing marker.
  for (std::size_t length = 0; length < sound.size(); ++length) {
    cases.emplace_back("cut at " + std::to_string(length),
                       Bytes(sound.begin(), sound.begin() + length));
  }
  for (std::size_t at = 0; at < sound.size(); ++at) {
    for (const std::uint8_t value : {0x00, 0x80, 0xC0, 0xF8, 0xFC, 0xFD, 0xFE, 0xFF}) {
      // The byte already has this value, and the list would be the sound one.
      if (sound[at] == value) continue;
      Bytes damaged = sound;
      damaged[at] = value;
      cases.emplace_back(std::to_string(value) + " at " + std::to_string(at), damaged);
    }
  }
  for (const auto& [what, damaged] : cases) {
    // A changed byte need not be damage: it may just turn one position or step into another. So
    // the plain reading decides what is expected, not the change itself.
    const PlainReading expected = read_plainly(damaged);
    Bytes bytes = damaged;
    TermCursor::append_stop_bytes(bytes);
    const auto cursor = this->cursor(0, damaged.size());
    cursor->read_from(ByteView(bytes).first(damaged.size()));
    testing::internal::CaptureStderr();
    const PlainReading found = walk(*cursor);
    const std::string report = testing::internal::GetCapturedStderr();
    expect_found(found, expected, what);
    // The report must appear exactly when the list is damaged, neither missing nor raised over a
    // sound one.
    EXPECT_EQ(report.find("zrserror 18") != std::string::npos, expected.damaged)
        << what << ": " << report;
  }
}

// A few documents that each hold a word thousands of times, among short ones: longer than the room
// in front of a piece that is read ahead.
std::vector<Document> longer_documents() {
  std::vector<Document> documents;
  for (std::int32_t number = 1; number <= 12; ++number) {
    Document& document = documents.emplace_back(Document{number, {}});
    // Documents 3, 6, 9 and 12 have 2100, 4200, 6300 and 8400 positions, the others as many as
    // their number. At two bytes for each gap of 200, the last fills more than 16000 bytes.
    const std::int32_t count = number % 3 == 0 ? 700 * number : number;
    for (std::int32_t position = 0; position < count; ++position)
      document.positions.push_back(position * 200);
  }
  return documents;
}

TEST_F(TermCursorsAtWork, ReadingAheadFindsWhatReadingInPlaceFinds) {
  std::vector<std::vector<Document>> terms = random_terms();
  terms.push_back(long_documents());
  terms.push_back(longer_documents());
  for (const auto& documents : terms) {
    const Bytes term = encoded(documents);
    const PlainReading whole = read_plainly(term);
    // Whole, and cut short as by a writer, so that a read fails: each way stops there, after the
    // documents before it or some of them. Which error it reports depends on where the read
    // begins: past the end, nothing can be read; before, too little.
    for (const std::size_t kept : {term.size(), term.size() * 2 / 3}) {
      const int slot = zrrfopen(
          api, scratch.write("postings", {reinterpret_cast<const char*>(term.data()), kept}),
          Open::read);
      ASSERT_GE(slot, 0);
      for (const std::size_t buffer_size : {8, 13, 100, 4096}) {
        const std::string what = std::to_string(documents.size()) + " documents, " +
                                 std::to_string(kept) + " bytes, buffer of " +
                                 std::to_string(buffer_size);
        std::vector<Error> errors;
        // The first entry of `errors` comes from reading in place and the second from reading
        // ahead.
        for (const bool ahead : {false, true}) {
          const auto cursor = this->cursor(0, term.size());
          cursor->read_from(slot, 0, buffer_size);
          if (ahead) {
            // Must come before the first document is asked for, as reading ahead can begin only
            // when nothing has been read yet.
            ASSERT_TRUE(cursor->read_ahead()) << what;
          }
          zrsquit = Error::none;
          zrecall(api);
          std::vector<PlainDocument> found;
          testing::internal::CaptureStderr();
          for (std::int32_t number = cursor->zrsdcfnd(1); number != no_document;
               number = cursor->zrsdcfnd(number + 1)) {
            cursor->zrswdout({}, nullptr);
            found.push_back({number, std::exchange(score, 0), 0, 0});
          }
          testing::internal::GetCapturedStderr();
          errors.push_back(zrsquit == Error::none ? Error::none : error());
          // For a cut file the two ways may stop at different documents, so no number is demanded;
          // what was found must still be a beginning of the whole list.
          const std::size_t expected = kept == term.size() ? whole.documents.size() : found.size();
          ASSERT_EQ(found.size(), expected) << what;
          ASSERT_LE(found.size(), whole.documents.size()) << what;
          for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].number, whole.documents[i].number) << i << ", " << what;
            EXPECT_EQ(found[i].count, whole.documents[i].count) << i << ", " << what;
          }
        }
        if (kept == term.size()) {
          EXPECT_EQ(errors, std::vector<Error>(2, Error::none)) << what;
        } else {
          EXPECT_EQ(errors[0], Error::end_of_data) << what;
          EXPECT_TRUE(errors[1] == Error::end_of_data || errors[1] == Error::cannot_seek) << what;
        }
      }
      EXPECT_EQ(zrrfcls(api, slot), 0);
    }
  }
}

// Documents that all hold a word once, as the documents of a collection hold its commonest words.
std::vector<Document> one_position_each(std::size_t count) {
  // Each document takes four bytes: a step of 1, the gap of 1025 in two bytes, and a marker. Lists
  // of such short, even documents are read in batches like any other and must be counted as
  // exactly.
  std::vector<Document> documents;
  for (std::size_t i = 1; i <= count; ++i)
    documents.push_back({static_cast<std::int32_t>(i), {1024}});
  return documents;
}

// All the positions of a reading's documents.
std::int64_t occurrences_of(const PlainReading& reading) {
  std::int64_t occurrences = 0;
  for (const PlainDocument& document : reading.documents) occurrences += document.count;
  return occurrences;
}

TEST_F(TermCursorsAtWork, AListOfAnotherNumberOfDocumentsOrPositionsThanItsTermCountsIsDamaged) {
  std::mt19937 random(41);
  const Bytes sounds[] = {encoded(random_documents(random, 6)), encoded(one_position_each(40))};
  struct Case {
    std::int32_t documents;
    std::int32_t occurrences;
    Bytes bytes;
  };
  for (const Bytes& sound : sounds) {
    const PlainReading reading = read_plainly(sound);
    const auto documents = static_cast<std::int32_t>(reading.documents.size());
    const auto occurrences = static_cast<std::int32_t>(occurrences_of(reading));
    // One of the term's counts is wrong, or a byte of the list is: a position of one byte that
    // becomes the first of two joins two positions, and one of two that becomes one parts them.
    std::vector<Case> cases = {{documents - 1, occurrences, sound},
                               {documents + 1, occurrences, sound},
                               {documents, occurrences - 1, sound},
                               {documents, occurrences + 1, sound}};
    // The last byte, the closing marker, is left as it is. The cases with a wrong count keep every
    // byte of the list.
    for (std::size_t at = 0; at + 1 < sound.size(); ++at) {
      for (const std::uint8_t value : {0x01, 0x81, 0xFC, 0xFD}) {
        Bytes damaged = sound;
        damaged[at] = value;
        if (damaged != sound) cases.push_back({documents, occurrences, damaged});
      }
    }
    // All the lists lie end to end in one file, so a cursor that runs over the end of its own list
    // comes into the next one.
    Bytes file;
    for (const Case& each : cases) file.insert(file.end(), each.bytes.begin(), each.bytes.end());
    TermCursor::append_stop_bytes(file);
    const int slot = zrrfopen(
        api, scratch.write("postings", {reinterpret_cast<const char*>(file.data()), file.size()}),
        Open::read);
    ASSERT_GE(slot, 0);
    Offset offset = 0;
    for (const Case& each : cases) {
      const Bytes& bytes = each.bytes;
      PlainReading expected = read_plainly(bytes);
      // A list can read well and still disagree with its term. On the other hand a step of 2 that
      // became 1 alters neither count, so such a list is expected to be read as sound, with its
      // changed numbers.
      expected.damaged = expected.damaged || std::ssize(expected.documents) != each.documents ||
                         occurrences_of(expected) != each.occurrences;
      const std::string what = "counts " + std::to_string(each.documents) + ", " +
                               std::to_string(each.occurrences) + " at " + std::to_string(offset);
      // The copy in memory needs stop bytes of its own right behind it, while in the file another
      // list follows.
      Bytes held = bytes;
      TermCursor::append_stop_bytes(held);
      for (const bool in_memory : {true, false}) {
        const auto cursor = this->cursor(offset, bytes.size(), each.documents, each.occurrences);
        if (in_memory) {
          cursor->read_from(ByteView(held).first(bytes.size()));
        } else {
          // A buffer of 8 bytes is far shorter than the list, so the counts must be kept up over
          // many reads.
          cursor->read_from(slot, offset, 8);
        }
        testing::internal::CaptureStderr();
        const PlainReading found = walk(*cursor);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(found.damaged, expected.damaged) << what << (in_memory ? "" : ", from the file");
        // With damage, how many documents are handed out before it is noticed is left open, so the
        // documents are compared just for sound lists.
        if (!expected.damaged) expect_found(found, expected, what);
      }
      offset += std::ssize(bytes);
    }
    EXPECT_EQ(zrrfcls(api, slot), 0);
  }
}

}  // namespace
}  // namespace orvex
