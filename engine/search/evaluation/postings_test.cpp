// Term cursors against postings that a plain encoder wrote.
#include "engine/search/evaluation/postings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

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

class TermCursors : public testing::Test {
 protected:
  TermCursors() : term_(area_, NodeKind::term) {
    term_.extent = 1;
    TermCursor::append_stop_bytes(postings_);
  }

  std::unique_ptr<TermCursor> cursor() {
    auto cursor = std::make_unique<TermCursor>(nullptr, term_, score);
    cursor->read_from(ByteView(postings_).first(postings_.size() - TermCursor::stop_bytes));
    return cursor;
  }

  const std::vector<Document> documents = mixed_documents();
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

}  // namespace
}  // namespace orvex
