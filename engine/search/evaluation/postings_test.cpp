// Term cursors against postings that a plain encoder wrote.
#include "engine/search/evaluation/postings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <utility>

#include "engine/store/dictionary/postings.h"

namespace orvex {
namespace {

struct Document {
  std::int32_t number;
  std::vector<std::int32_t> positions;
};

// Positions as differences from the one before, the first from -1; documents likewise from 0.
Bytes encoded(const std::vector<Document>& documents) {
  Bytes bytes;
  ByteWriter out(bytes);
  std::int32_t last_document = 0;
  for (const auto& [number, positions] : documents) {
    if (last_document != 0) out.u8(postings::next_document);
    write_varint(out, number - last_document);
    last_document = number;
    std::int32_t last = -1;
    for (const std::int32_t position : positions)
      write_varint(out, position - std::exchange(last, position));
  }
  out.u8(postings::end_of_term);
  return bytes;
}

// Gaps of one, two, three and five bytes, in runs that begin anywhere in a window of eight bytes.
std::vector<Document> mixed_documents() {
  constexpr std::int32_t gaps[] = {1, 127, 128, 16383, 16384, 0x37FFFF, 0x380000};
  std::mt19937 random(17);
  std::vector<Document> documents;
  std::int32_t number = 0;
  for (int count = 1; count <= 60; ++count) {
    Document& document = documents.emplace_back(Document{number += 1 + count % 3, {}});
    std::int64_t position = count % 5 == 0 ? 0 : -1;
    for (int i = 0; i < count; ++i) {
      const bool mostly_short = count % 4 != 3;
      const std::int32_t gap = mostly_short ? 1 + static_cast<std::int32_t>(random() % 200)
                                            : gaps[random() % std::size(gaps)];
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
    add([&random](int) {
      const bool short_gap = random() % 2 == 0;
      return 1 + static_cast<int>(random() % (short_gap ? 0x7F : 0x3FFF));
    });
  }
  for (int place = 0; place < 70; ++place) {
    for (const std::int32_t long_gap : {0x4000, 0x380000}) {
      add([place, long_gap](int i) { return i == place ? long_gap : i % 3 == 0 ? 0x90 : 5; });
    }
  }
  return documents;
}

class TermCursors : public testing::Test {
 protected:
  TermCursors() : TermCursors(mixed_documents()) {}
  explicit TermCursors(std::vector<Document> documents)
      : documents(std::move(documents)), term_(area_, NodeKind::term) {
    term_.extent = 1;
    TermCursor::append_stop_bytes(postings_);
  }

  std::unique_ptr<TermCursor> cursor() {
    auto cursor = std::make_unique<TermCursor>(nullptr, term_, score);
    cursor->read_from(ByteView(postings_).first(postings_.size() - TermCursor::stop_bytes));
    return cursor;
  }

  const std::vector<Document> documents;
  std::uint32_t score = 0;

 private:
  Bytes postings_ = encoded(documents);
  ZRSAREA area_{ZRQNODE::cost, ZRQNODE::cost};
  ZRQNODE term_;
};

TEST_F(TermCursors, CountAndDecodeEachDocumentsPositionsAsWritten) {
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
      EXPECT_EQ(std::exchange(score, 0), positions.size()) << number;
      cursor->zrsdcfnd(number + 1);
    }
    EXPECT_EQ(cursor->document(), no_document);
  }
}

TEST_F(TermCursors, SkipToALaterDocumentOverTheOnesBetween) {
  for (std::size_t step = 2; step < 9; ++step) {
    const auto cursor = this->cursor();
    for (std::size_t i = step; i < documents.size(); i += step) {
      ASSERT_EQ(cursor->zrsdcfnd(documents[i - 1].number + 1), documents[i].number);
      cursor->zrswdout({}, nullptr);
      EXPECT_EQ(std::exchange(score, 0), documents[i].positions.size()) << i;
    }
  }
}

class LongTermCursors : public TermCursors {
 protected:
  LongTermCursors() : TermCursors(long_documents()) {}
};

TEST_F(LongTermCursors, CountEachDocumentsPositionsAcrossBlocks) {
  const auto cursor = this->cursor();
  for (const auto& [number, positions] : documents) {
    ASSERT_EQ(cursor->zrsdcfnd(number), number);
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
  const auto in = [&](int low, int high) {
    return static_cast<std::uint8_t>(low + any(random) % (high - low + 1));
  };
  for (std::size_t i = 0; i < count; ++i) {
    const int chosen = kind(random);
    if (chosen == 0) {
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
  while (at < stop) {
    ASSERT_LT(at[0], longer) << "a longer number passed at " << at - bytes.data();
    at += at[0] >= two_bytes ? 2 : 1;
    ++counted;
  }
  ASSERT_EQ(at, stop) << "the skip ends inside a number";
  EXPECT_EQ(counted, numbers);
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
    bytes.insert(bytes.end(), TermCursor::stop_bytes, 0);
    std::optional<std::pair<const std::uint8_t*, std::uint32_t>> first;
    for (const auto skip : skippers) {
      std::uint32_t numbers = 0;
      const std::uint8_t* stop = skip(bytes.data(), bytes.data() + bytes.size(), numbers);
      expect_counted(bytes, stop, numbers);
      if (!first) first.emplace(stop, numbers);
      EXPECT_EQ(std::pair(stop, numbers), *first) << "the loops disagree, run " << run;
    }
  }
}

}  // namespace
}  // namespace orvex
