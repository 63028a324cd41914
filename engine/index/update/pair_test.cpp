/*
 * Writes pairs of dictionary and postings through ZRDCTWR, then checks the stored bytes, the
 * look-ups and the refusal of damaged files. The fixture's header steers both sides: a test sets
 * sizes and flags in it first, open_writer completes it and puts it on disk, and the key form for
 * sorting comes from it too. The damage tests keep the sound bytes in memory and write altered
 * copies over the file.
 */
#include <gmock/gmock.h>

#include <map>
#include <random>

#include "engine/index/update/finishing.h"
#include "engine/index/update/pair_writer.h"
#include "tests/support/engine/engine_fixture.h"
#include "tests/support/engine/sample_documents.h"

namespace orvex {
namespace {

using namespace std::string_literals;

struct Entry {
  std::string word;
  Zone zone;
  Occurrence at;
};

// Both files have fixed names in scratch, so a new write replaces the pair before it. The random
// source has a fixed seed, so a failure can be repeated.
class Pair : public test::EngineTest {
 protected:
  /// Writes the entries in the order given, and builds the block index.
  bool write(const std::vector<Entry>& entries) {
    const auto writer = open_writer();
    for (const auto& [word, zone, at] : entries)
      writer->zriocnd(header.key_form().key_of({word, zone}), at);
    // The single calls report nothing here. After a disorder zrioix returns false, and the block
    // index is then not attempted.
    return writer->zrioix() && zrixbld(api, log, dictionary, postings) == IndexBuild::built;
  }

  /// Writes a term of each run, its first occurrence with the term and the others with `add`, or
  /// with `add_next` told where a document begins, now and then also within one. The bytes of both
  /// files, empty when the writer failed.
  std::string write_runs(const std::vector<std::vector<Occurrence>>& runs, bool as_next) {
    const auto writer = open_writer();
    for (std::size_t term = 0; term < runs.size(); ++term) {
      const std::span run(runs[term]);
      // The terms must ascend as text: an eleventh run would be TERM10, which sorts below TERM9
      // and would count as disorder.
      writer->zriocnd(header.key_form().key_of({"TERM" + std::to_string(term), 32}), run.front());
      for (std::size_t i = 1; i < run.size(); ++i) {
        if (as_next) {
          writer->add_next(run[i], run[i].document != run[i - 1].document || random() % 16 == 0);
        } else {
          writer->add(run[i]);
        }
      }
    }
    if (!writer->zrioix()) return {};
    return scratch.read("dct") + scratch.read("ref");
  }

  std::unique_ptr<ZRDCTWR> open_writer() {
    ZRSTOPSET set{.words = {"THE"}, .tables = zruccini(api, {}, false)};
    header.flags.set(DictionaryFlag::counts);
    // zrioin opens a dictionary that exists already, so this block has to be on disk first. Its
    // size goes into the header before the header is encoded over the block's start; otherwise the
    // file would carry a stale size.
    Bytes block = encode_tables_block(set, header);
    header.tables_size = block.size();
    std::ranges::copy(header.encode(), block.begin());
    scratch.write("dct", text_of(block));
    return ZRDCTWR::zrioin(log, api, dictionary, postings);
  }

  /// Writes the words W100 to W399, which sort as their numbers do, in many ranges. The bytes of
  /// the dictionary, empty when the writer failed.
  std::string write_numbered_words() {
    // Most entries take about seven bytes, so 300 words fill some eight blocks of 256 bytes.
    header = {.index_size = 256, .block_size = 256};
    std::vector<Entry> entries;
    for (int n = 100; n < 400; ++n) entries.push_back({"W" + std::to_string(n), 32, {n, 0}});
    return write(entries) ? scratch.read("dct") : "";
  }

  std::string term_bytes() const { return scratch.read("dct").substr(header.first_block()); }
  std::unique_ptr<ZRDCTRD> open() {
    return zrdcthrd(api, dictionary, DictionaryPart::tables | DictionaryPart::index);
  }

  std::vector<Entry> random_terms(std::size_t count) {
    std::map<std::string, Entry> sorted;
    // A key drawn twice replaces its earlier entry, so the loop runs until there are `count`
    // distinct keys. The order follows the header's key form, so the header must be set before
    // this is called.
    while (sorted.size() < count) {
      const Entry entry = {random_word(), random_zone(), {1 + int(random() % 500), 0}};
      sorted[header.key_form().key_of({entry.word, entry.zone})] = entry;
    }
    std::vector<Entry> entries;
    for (const auto& [key, entry] : sorted) entries.push_back(entry);
    return entries;
  }
  std::string random_word() {
    std::string word(1 + random() % 8, 'A');
    for (char& letter : word) letter = "ABS\xE1"[random() % 4];
    // About one word in twenty gets 242 leading letters, more than the 119 bytes that an entry can
    // share with the one before.
    return std::string(random() % 20 == 0 ? 242 : 0, 'S') + word;
  }
  /// One zone has the code of a letter, so that a term can look like a longer word.
  Zone random_zone() {
    return std::array<Zone, 4>{32, 'S', 254, header.key_form().highest_zone()}[random() % 4];
  }

  const std::string dictionary = scratch.path("dct");
  const std::string postings = scratch.path("ref");
  DictionaryHeader header;
  IndexLog log{api, "test"};
  std::mt19937 random{11};
};

TEST_F(Pair, HasItsStoredForm) {
  ASSERT_TRUE(write({{"CAT", 32, {1, 0}},
                     {"CAT", 32, {1, 4}},
                     {"CAT", 32, {1, 4}},
                     {"CAT", 32, {3, 200}},
                     {"CATS", 32, {2, 0}},
                     {"COW", 32, {1, 9}}}));
  // CAT takes eight bytes: document 1, position 0 stored as 1, a step of 4, the end of the
  // document, a step of 2 to document 3, position 200 stored as 201 in two bytes, and the end of
  // the term. The second {1, 4} leaves no byte.
  EXPECT_EQ(scratch.read("ref"), "\x01\x01\x04\xFD\x02\x80\xC9\xFC\x02\x01\xFC\x01\x0A\xFC");
  // CATS is stored whole although it shares four bytes with CAT, because CAT's offset of 0 makes
  // the following entry absolute too. COW then shares two bytes, the zone and the C, and its
  // offset is a step over the 3 bytes of CATS.
  EXPECT_EQ(term_bytes(),
            "\x78\4 CAT\0\2\1\2"
            "\x78\5 CATS\x08\1\0\1"
            "\2\2OW\3\1\0\1"s);
  EXPECT_EQ(scratch.read("dct").substr(0, 8), "\0\7\x10\4\x12\1\x08\0"s);
  EXPECT_TRUE(zridreck(api, log, "test", dictionary, postings));
  // A single byte after the last term's postings must be enough to fail the check.
  scratch.write("ref", scratch.read("ref") + '\1');
  EXPECT_FALSE(zridreck(api, log, "test", dictionary, postings));
}

TEST_F(Pair, TheSeparatorOfAKeyIsNotStored) {
  header.flags = DictionaryFlag::zone_last;
  const std::string long_word(125, 'X');
  ASSERT_TRUE(write({{"A", 5, {1, 0}},
                     {"RUN", 5, {1, 0}},
                     {"RUN", 7, {1, 0}},
                     {"RUNS", 2, {1, 0}},
                     {"THE", 32, {0, 0}},
                     {long_word, 5, {1, 0}},
                     {long_word + "Y", 5, {1, 0}}}));
  // RUN in zone 7 has RUN and the separator in common with the entry before, yet the stored count
  // is 3 and only the zone follows. THE has no postings, and the entry after it starts afresh with
  // its full offset, 12, for four terms of 3 bytes. The last word has 125 letters in common but
  // shares only 119, so six X are written again before the Y and the zone.
  EXPECT_EQ(term_bytes(),
            "\x78\2A\5\0\1\0\1"
            "\x78\4RUN\5\3\1\0\1"
            "\3\1\7\3\1\0\1"
            "\3\2S\2\3\1\0\1"
            "\0\4THE \xFD"
            "\x78\x7E"s +
                long_word +
                "\5\x0C\1\0\1"
                "\x77\x08XXXXXXY\5\3\1\0\1"s);
}

TEST_F(Pair, AddingTheNextOccurrenceWritesWhatAddingItDoes) {
  // Long enough to fill the stream's buffer several times, with numbers of every length.
  std::vector<std::vector<Occurrence>> runs;
  for (int term = 0; term < 3; ++term)
    runs.push_back(test::random_run(random, {1 + term, 0}, 60000));
  // A stop word may be repeated; the second time adds nothing.
  runs.push_back({{0, 0}, {0, 0}});
  runs.push_back({{7, 3}});
  const std::string single = write_runs(runs, false);
  EXPECT_GT(single.size(), 3 * BulkStream::default_buffer_size);
  // Compared as a bool, so that a mismatch does not print both files.
  EXPECT_TRUE(write_runs(runs, true) == single);

  // A position that falls within a document, a document number that falls, and a document after a
  // stop word. The runs have 4, 3 and 2 occurrences, so the size in the message tells which one
  // failed.
  const std::vector<std::vector<Occurrence>> disorders = {
      {{1, 5}, {1, 9}, {1, 7}, {2, 0}}, {{3, 5}, {4, 1}, {2, 8}}, {{0, 0}, {1, 1}}};
  for (const auto& run : disorders) {
    EXPECT_EQ(write_runs({run}, true), "") << run.size();
    EXPECT_EQ(error(), Error::index_damaged);
  }
}

TEST_F(Pair, DisorderFails) {
  // Against B in document 2 at position 5, these are a lower key, a lower document and a lower
  // position.
  for (const Entry& second : {Entry{"A", 32, {2, 5}}, {"B", 32, {1, 5}}, {"B", 32, {2, 4}}}) {
    EXPECT_FALSE(write({{"B", 32, {2, 5}}, second}));
    EXPECT_EQ(error(), Error::index_damaged);
  }
}

TEST_F(Pair, AnIndexAreaThatIsTooSmallIsWidened) {
  header.index_size = 256;
  std::vector<Entry> entries;
  // Neighbouring words differ by their fifth character at the latest, so the 240 X are stored anew
  // for each word. That makes over 2.4 million bytes of terms, far too many for an index area of
  // 256.
  for (int n = 10000; n < 20000; ++n)
    entries.push_back({std::to_string(n) + std::string(240, 'X'), 32, {1, 0}});
  ASSERT_TRUE(write(entries));
  const auto reader = open();
  EXPECT_EQ(reader->header().index_size, 4096u);
  // Terms from both ends and the middle must still be found once the index area has grown.
  for (const Entry& wanted : {entries.front(), entries[5000], entries.back()}) {
    ZRDCTENT entry;
    EXPECT_EQ(reader->zrdctfnd(entry, wanted.word, wanted.zone), Lookup::found);
  }
}

TEST_F(Pair, LookUpsAgreeWithASortedList) {
  for (const std::uint8_t form : {0x00, 0x40, 0xC0}) {
    header = {
        .index_size = 512, .block_size = 256, .flags = Flags<DictionaryFlag>::from_word(form)};
    const KeyForm keys = header.key_form();
    const auto entries = random_terms(4000);
    ASSERT_TRUE(write(entries));
    const auto reader = open();
    EXPECT_EQ(reader->index().ranges.size(), 63u);
    ZRDCTENT entry;
    for (int n = 0; n < 2000; ++n) {
      const std::string word = n == 0 ? "\xFE" : random_word();
      const Zone zone = n == 0 ? 254 : random_zone();
      // The sorted list gives the expected answer: the first entry whose key is not below the one
      // sought.
      const auto next =
          std::ranges::lower_bound(entries, keys.key_of({word, zone}), {}, [&](const Entry& e) {
            return keys.key_of({e.word, e.zone});
          });
      // With the zone first in the key, a longer word counts as a prefix match only in the same
      // zone. With the zone last, the zone may differ.
      const bool begins = next != entries.end() && next->word.starts_with(word) &&
                          (keys.zone_last() || next->zone == zone);
      ASSERT_EQ(reader->zrdctfnd(entry, word, zone), !begins              ? Lookup::absent
                                                     : next->word == word ? Lookup::found
                                                                          : Lookup::prefix);
      // Even an absent word leaves the next term above it in `entry`, or an empty word when there
      // is none.
      ASSERT_EQ(entry.word, next == entries.end() ? "" : next->word);
      if (!begins) continue;
      ASSERT_EQ(entry.zone, next->zone);
      // A term's postings begin with its first document number, which is at most 500 here and so
      // fits in two bytes.
      const std::string stored = scratch.read("ref").substr(entry.offset, 2);
      ByteReader in(bytes_of(stored));
      ASSERT_EQ(read_varint(in), next->at.document);
    }
    // THE was not written as a term; it is known from the stop set that open_writer stores.
    EXPECT_EQ(reader->zrdctfnd(entry, "THE", 32), Lookup::stop_word);
  }
}

TEST_F(Pair, TheIndexNumbersNeedARangeAndMatchingDates) {
  // Two documents have a "\b" entry, the later one at position 90, and `dated` of them have an N
  // entry. Zones 26 and 31 sort below the random zones, so these entries come first.
  const auto numbers = [&](int dated, std::size_t terms) {
    std::vector<Entry> entries{{"\b", 26, {1, 70}}, {"\b", 26, {2, 90}}};
    for (int document = 1; document <= dated; ++document)
      entries.push_back({"N", 31, {document, 0}});
    std::ranges::copy(random_terms(terms), std::back_inserter(entries));
    EXPECT_TRUE(write(entries));
    return std::pair(open()->index().documents, open()->index().longest_document);
  };
  // The numbers are 2 documents and the position 90 only if both counts agree and there are enough
  // terms for a range. One N entry too few, or no further terms, gives zeros.
  EXPECT_EQ(numbers(2, 500), std::pair(2, 90));
  EXPECT_EQ(numbers(1, 500), std::pair(0, 0));
  EXPECT_EQ(numbers(2, 0), std::pair(0, 0));
}

TEST_F(Pair, AnOpenRefusesADictionaryThatIsCutShort) {
  header.index_size = 256;
  ASSERT_TRUE(write(random_terms(1000)));
  const std::string sound = scratch.read("dct");
  const auto whole = zrdcthrd(api, dictionary, DictionaryPart::index);
  ASSERT_TRUE(whole);
  ASSERT_GT(whole->index().ranges.size(), 4u);
  // Range ends count from the first block, so this is the file position up to which the index
  // vouches for the terms.
  const std::size_t covered = whole->header().first_block() + whole->index().ranges.back().end;
  for (std::size_t length = 0; length < sound.size(); ++length) {
    scratch.write("dct", sound.substr(0, length));
    zrecall(api);
    const auto cut = zrdcthrd(api, dictionary, DictionaryPart::index);
    if (!cut) {
      EXPECT_EQ(error(), Error::index_damaged) << length;
      continue;
    }
    // The tables alone are what a collection has before its first index. After the last range, a
    // cut between two entries leaves a shorter dictionary that is whole.
    EXPECT_TRUE(length >= covered || length == whole->header().tables_size) << length;
    // A cut that still opens must read to an orderly end. The loop stops at a failure as well as
    // at the end, hence the check after it.
    ZRDCTENT entry;
    NextEntry next = NextEntry::term;
    while ((next = cut->zrdctget(entry)) > NextEntry::end) continue;
    EXPECT_EQ(next, NextEntry::end) << length;
    // One bad length is enough; going on could repeat the message for thousands of others.
    if (HasFailure()) break;
  }
  scratch.write("dct", text_of(DictionaryHeader{}.encode()));
  EXPECT_TRUE(zrdcthrd(api, dictionary, DictionaryPart::index)) << "a collection not yet indexed";
}

TEST_F(Pair, AMarkedOrDamagedDictionaryGivesItsError) {
  header.index_size = 256;
  ASSERT_TRUE(write(random_terms(200)));
  // Taken before the mark is set, so the damaged copies below start from unmarked bytes.
  const std::string sound = scratch.read("dct");
  {
    // The mark must also reach a reader that was opened before it was set.
    const auto opened_before = zrdopen(api, dictionary);
    ASSERT_FALSE(zrixdset(api, dictionary, true));
    EXPECT_EQ(opened_before->zrdxread(), -1);
    EXPECT_FALSE(open());
    EXPECT_EQ(error(), Error::dictionary_being_updated);
  }
  std::map<Error, int> errors;
  // Each of the first eight bytes is tried, then every third one. Where the position leaves 4 when
  // divided by 5 the file is cut there; elsewhere one byte is replaced.
  for (std::size_t at = 0; at < sound.size(); at += at < 8 ? 1 : 3) {
    std::string damaged = sound;
    damaged[at] = static_cast<char>(at % 2 ? 0xFF : random());
    scratch.write("dct", at % 5 == 4 ? sound.substr(0, at) : damaged);
    zrecall(api);
    ZRDCTENT entry;
    const auto reader = open();
    while (reader && reader->zrdctget(entry) > NextEntry::end) continue;
    // A look-up must also cope with a reader whose walk has just failed.
    if (reader) reader->zrdctfnd(entry, "SB", 'S');
    ++errors[error()];
  }
  EXPECT_GT(errors[Error::index_damaged], 50);
  // A changed byte may go unnoticed, so no error is a valid outcome too. Whatever remains after
  // these are erased is an error that damage must not cause.
  for (const auto allowed : {Error::none, Error::cannot_read, Error::too_long,
                             Error::dictionary_being_updated, Error::index_damaged}) {
    errors.erase(allowed);
  }
  EXPECT_THAT(errors, testing::IsEmpty());
}

TEST_F(Pair, ATermThatDoesNotFollowFromWhatCameBeforeIsDamage) {
  const std::string sound = write_numbered_words();
  ASSERT_NE(sound, "");
  std::map<std::string, std::size_t> starts;
  std::map<Offset, std::string> ending_at;
  std::vector<Offset> range_ends;
  {
    const auto reader = open();
    ZRDCTENT entry;
    // The offset before a read is where the entry starts, and the offset after it is both its end
    // and the start of the next.
    for (Offset at = reader->offset(); reader->zrdctget(entry) > NextEntry::end;) {
      starts[entry.word] = static_cast<std::size_t>(at);
      ending_at[at = reader->offset()] = entry.word;
    }
    for (const auto& range : reader->index().ranges)
      range_ends.push_back(reader->header().first_block() + range.end);
  }
  ASSERT_GT(range_ends.size(), 3u);
  const std::string second_range_last = ending_at[range_ends[1]];
  // The words have one length, so that they sort as their numbers do.
  const std::string third_range_first =
      "W" + std::to_string(std::stoi(second_range_last.substr(1)) + 1);
  // The terms after the last range of the index have no prefix there to agree with.
  const std::string last_range_first =
      "W" + std::to_string(std::stoi(ending_at[range_ends.back()].substr(1)) + 1);
  // The slot of the range at position 1 is two slots into the index area, which follows the
  // tables.
  const std::size_t second_slot = header.tables_size + 2 * BlockIndex::slot_size;
  // Each entry begins with the shared count and the suffix length, then the suffix.
  const struct {
    const char* damage;
    std::size_t at;
    int change;
    std::string sought;
  } cases[] = {
      {"a term below the one before", starts["W152"] + 2, -2, "W152"},
      {"a term equal to the one before", starts["W152"] + 2, -1, "W152"},
      {"a shared count longer than the term before", starts["W152"], +2, "W152"},
      {"a suffix that takes in what follows it", starts["W152"] + 1, +1, "W152"},
      {"the zone of a block's first term", starts[third_range_first] + 2, +1, third_range_first},
      {"a zone that no key holds", starts[last_range_first] + 2, 255 - 32, last_range_first},
      {"a prefix that the range's last term lacks", second_slot + 3, +1, second_range_last},
      {"a range that ends inside an entry", second_slot + 7, -1, second_range_last},
      {"a term longer than any writer stores", starts["W152"] + 1, +254, "W152"},
  };
  for (const auto& [damage, at, change, sought] : cases) {
    std::string damaged = sound;
    damaged[at] = static_cast<char>(damaged[at] + change);
    scratch.write("dct", damaged);
    zrecall(api);
    const auto reader = open();
    // Damage may be noticed at the open already; otherwise both the walk and the look-up have to
    // find it.
    if (!reader) {
      EXPECT_EQ(error(), Error::index_damaged) << damage;
      continue;
    }
    ZRDCTENT entry;
    NextEntry next = NextEntry::term;
    while ((next = reader->zrdctget(entry)) > NextEntry::end) continue;
    EXPECT_EQ(next, NextEntry::failed) << damage;
    EXPECT_EQ(error(), Error::index_damaged) << damage;
    zrecall(api);
    EXPECT_EQ(reader->zrdctfnd(entry, sought, 32), Lookup::failed) << damage;
    EXPECT_EQ(error(), Error::index_damaged) << damage;
  }
}

// A look-up stops at the first term above the word, where terms out of order may yet hide it.
TEST_F(Pair, ALookUpThatFindsNothingHasReadItsRangeToTheEnd) {
  const std::string sound = write_numbered_words();
  ASSERT_NE(sound, "");
  std::map<std::string, std::size_t> starts;
  {
    const auto reader = open();
    ZRDCTENT entry;
    for (Offset at = reader->offset(); reader->zrdctget(entry) > NextEntry::end;
         at = reader->offset()) {
      starts[entry.word] = static_cast<std::size_t>(at);
    }
    // The caller of a look-up that finds nothing steps on from the term above the word.
    for (const char* sought : {"W152A", "W0", "W2999"}) {
      // W152A stops at W153, so the next read must give W154. W0 stops at W100, and W2999 at W300.
      ASSERT_EQ(reader->zrdctfnd(entry, sought, 32), Lookup::absent) << sought;
      const std::string above = entry.word;
      ASSERT_GT(reader->zrdctget(entry), NextEntry::end) << sought;
      EXPECT_EQ(std::stoi(entry.word.substr(1)), std::stoi(above.substr(1)) + 1) << sought;
    }
  }
  // Each entry is the shared count and the suffix length, then the suffix, which ends with the
  // word's last digit.
  const auto last_digit = [&](const char* word) {
    // Two bytes precede the suffix, so a suffix of length 1 has its last digit at the start plus
    // 2.
    return starts[word] + 1 + static_cast<std::uint8_t>(sound[starts[word] + 1]);
  };
  // Swapping the digits of W152 and W153 puts W153 first, where a search for W152 would stop and
  // call it absent. The last pair does the same at the very end of the dictionary.
  const struct {
    const char* first;
    const char* second;
  } swaps[] = {{"W152", "W153"}, {"W210", "W211"}, {"W398", "W399"}};
  for (const auto& [first, second] : swaps) {
    std::string damaged = sound;
    std::swap(damaged[last_digit(first)], damaged[last_digit(second)]);
    scratch.write("dct", damaged);
    zrecall(api);
    const auto reader = open();
    // The open has to succeed, so that the look-up itself is what finds the disorder.
    ASSERT_TRUE(reader) << first;
    ZRDCTENT entry;
    EXPECT_EQ(reader->zrdctfnd(entry, first, 32), Lookup::failed) << first;
    EXPECT_EQ(error(), Error::index_damaged) << first;
  }
}

}  // namespace
}  // namespace orvex
