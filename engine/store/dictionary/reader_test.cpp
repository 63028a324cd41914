#include "engine/store/dictionary/reader.h"

#include <gmock/gmock.h>

#include "tests/support/engine/engine_fixture.h"

namespace orvex {
namespace {

/// What an entry holds, as it was written and as it is read.
struct Stored {
  std::string word;
  std::int32_t offset = 0;
  std::int32_t documents = 0;
  std::int32_t occurrences = 0;
  std::int32_t most_in_one_document = 0;
  friend bool operator==(const Stored&, const Stored&) = default;
};

constexpr char text_zone = 32;
/// Two bytes, a term of 252, and four numbers of five bytes each.
constexpr std::size_t longest_entry = 274;

/// Appends an entry of `length` bytes, from 8 to the longest, put together by hand: 120 (shared
/// nothing, absolute), the term's length, the zone and the word, then the postings offset,
/// documents, occurrences less documents and most in one document. The numbers take a byte each,
/// or five where the term would be too long: 0xFF and four bytes, big-endian.
Stored append_entry(std::string& bytes, char letter, int serial, std::size_t length) {
  const bool wide = length > 258;
  const std::size_t term_length = length - 2 - (wide ? 20 : 4);
  std::string word = letter + std::to_string(1000 + serial).substr(1);
  word.resize(term_length - 1, 'X');
  const Stored stored =
      wide ? Stored{word, 0x1000000 + serial, 0x100000 + serial, 0x300000 + serial, 0x200000}
           : Stored{word, serial, 1, 1, 1};
  bytes += '\x78';
  bytes += static_cast<char>(term_length);
  bytes += text_zone + word;
  for (const std::int32_t number :
       {stored.offset, stored.documents, stored.occurrences - stored.documents,
        stored.most_in_one_document}) {
    if (!wide) {
      bytes += static_cast<char>(number);
      continue;
    }
    bytes += '\xFF';
    for (const int shift : {24, 16, 8, 0}) bytes += static_cast<char>(number >> shift);
  }
  return stored;
}

class DictionaryReader : public test::EngineTest {};

// The reader takes an entry straight from its buffer only where the buffer holds the longest one.
// Before the longest entries lie others of every length, so that the end of the buffer falls at
// each place in one of them.
TEST_F(DictionaryReader, ReadsEachEntryWholeWhereverTheBufferEnds) {
  // Version 7, an index area and blocks of 256 bytes, counts, and no tables.
  const std::string header("\0\7\1\1\x12\0\0\0", 8);
  for (std::size_t before = 8; before < 8 + longest_entry; ++before) {
    std::string bytes = header + std::string(256 - header.size(), '\xFF');
    std::vector<Stored> written;
    const auto lengths = before <= longest_entry ? std::vector{before} : std::vector{8, before - 8};
    for (const std::size_t length : lengths)
      written.push_back(append_entry(bytes, 'A', written.size(), length));
    for (int serial = 0; serial < 40; ++serial)
      written.push_back(append_entry(bytes, 'B', serial, longest_entry));

    const auto reader = zrdopen(api, scratch.write("a.dct", bytes));
    ASSERT_TRUE(reader);
    std::vector<Stored> read;
    ZRDCTENT entry;
    NextEntry next = NextEntry::end;
    while ((next = reader->zrdctget(entry)) == NextEntry::absolute_term) {
      EXPECT_EQ(entry.zone, text_zone);
      read.push_back({entry.word, entry.offset, entry.documents, entry.occurrences,
                      entry.most_in_one_document});
    }
    EXPECT_EQ(next, NextEntry::end) << before;
    EXPECT_TRUE(read == written) << before;
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace orvex
