#include "engine/index/words/segments.h"

#include <gmock/gmock.h>

#include <optional>
#include <random>

#include "tests/support/engine/engine_fixture.h"
#include "tests/support/engine/sample_documents.h"

namespace orvex {
namespace {

class Segments : public test::EngineTest {
 protected:
  /// How the occurrences after the first are put: `put_next` is told where a document begins, and
  /// now and then also within one.
  enum class Way { one_by_one, as_run, told_documents };

  /// The bytes of a segment of one key, its occurrences put in one of the ways.
  std::string written(std::span<const Occurrence> run, Way way, bool* succeeded = nullptr) {
    const std::string name = way == Way::one_by_one ? "single"
                             : way == Way::as_run   ? "run"
                                                    : "told";
    const RecordFile file = create_file(api, scratch.path(name));
    {
      SegmentWriter writer(file, log);
      writer.zriomopn();
      writer.zriomput("\x20WORD", run.front());
      if (way == Way::as_run) writer.put_all(run.subspan(1));
      for (std::size_t i = 1; i < run.size() && way != Way::as_run; ++i) {
        if (way == Way::one_by_one) {
          writer.put(run[i]);
        } else {
          writer.put_next(run[i], run[i].document != run[i - 1].document || random() % 16 == 0);
        }
      }
      const bool closed = writer.zriomseg();
      if (succeeded) *succeeded = closed;
    }
    return scratch.read(name);
  }

  std::mt19937 random{3};
  IndexLog log{api, "test"};
};

TEST_F(Segments, PutARunAsEachOfItsOccurrences) {
  std::mt19937 random(5);
  // Long enough to fill the stream's buffer several times, with numbers of every length.
  const std::vector<Occurrence> run = test::random_run(random, {1, 0}, 120000);
  const std::string single = written(run, Way::one_by_one);
  EXPECT_GT(single.size(), 3 * BulkStream::default_buffer_size);
  EXPECT_TRUE(written(run, Way::as_run) == single);
  EXPECT_TRUE(written(run, Way::told_documents) == single);
}

TEST_F(Segments, ReportAnOccurrenceOutOfOrderInARunAsAlone) {
  const std::vector<std::vector<Occurrence>> cases = {
      {{1, 5}, {1, 9}, {1, 7}, {2, 0}}, {{3, 5}, {4, 1}, {2, 8}}, {{1, 5}, {1, 5}, {1, 6}}};
  for (const auto& run : cases) {
    bool single_closed = false;
    bool run_closed = false;
    bool told_closed = false;
    const std::string single = written(run, Way::one_by_one, &single_closed);
    EXPECT_EQ(written(run, Way::as_run, &run_closed), single) << run.size();
    EXPECT_EQ(run_closed, single_closed) << run.size();
    EXPECT_EQ(written(run, Way::told_documents, &told_closed), single) << run.size();
    EXPECT_EQ(told_closed, single_closed) << run.size();
  }
}

struct Entry {
  std::string key;
  Occurrence at;
  SegmentReader::Step step;
  bool operator==(const Entry&) const = default;
};

/// Every entry of a segment, read one by one, or in runs of `run_length` that stop below `bound`.
std::vector<Entry> entries_read(const RecordFile& file, const IndexLog& log, std::size_t run_length,
                                Occurrence bound) {
  SegmentReader reader(file, log, 4096);
  std::vector<Entry> entries;
  if (!reader.zriimseg(0)) return entries;
  entries.push_back({reader.key(), reader.at(), SegmentReader::Step::new_key});
  for (;;) {
    std::size_t taken = 0;
    Occurrence last = reader.at();
    if (run_length > 0) {
      reader.read_run(bound, [&](Occurrence at, bool) {
        entries.push_back({reader.key(), last = at, SegmentReader::Step::same_key});
        return ++taken < run_length;
      });
    }
    EXPECT_EQ(reader.at(), last);
    const auto step = reader.zriimget();
    entries.push_back({reader.key(), reader.at(), step});
    if (step == SegmentReader::Step::failed || reader.key() == segment_end_key) return entries;
  }
}

TEST_F(Segments, ReadARunAsEachOfItsEntries) {
  std::mt19937 random(7);
  const std::string path = scratch.path("segment");
  const RecordFile file = create_file(api, path);
  {
    SegmentWriter writer(file, log);
    writer.zriomopn();
    // Numbers of every length, repeated positions, and buffers that end inside entries.
    for (const std::string key : {" A", " AB", " B", " C"}) {
      Occurrence at{1 + static_cast<int>(random() % 5), 0};
      writer.zriomput(key, at);
      for (int i = 0; i < 30000; ++i) {
        const int kind = static_cast<int>(random() % 8);
        if (kind == 0) at = {at.document + 1 + static_cast<int>(random() % 70000), 0};
        at.position += kind == 1 ? static_cast<int>(random() % 20000000) : kind == 2 ? 0 : kind;
        writer.put(at);
      }
    }
    ASSERT_TRUE(writer.zriomseg());
  }
  const auto each = entries_read(file, log, 0, {});
  EXPECT_EQ(each.size(), 4 * 30001 + 1);
  EXPECT_EQ(each.back().key, segment_end_key);
  const Occurrence end{no_document, highest_position};
  const Occurrence middle = each[each.size() / 2].at;
  for (const std::size_t run_length : {1, 3, 512}) {
    EXPECT_TRUE(entries_read(file, log, run_length, end) == each) << run_length;
    EXPECT_TRUE(entries_read(file, log, run_length, middle) == each) << run_length;
  }
}

TEST_F(Segments, ARunStopsBeforeWhatTheReaderRefuses) {
  // After the key "\x20A" at document 1, position 0: each case's entries, then the end mark.
  const std::vector<std::vector<std::uint8_t>> cases = {
      {0x05, 0xFD, 0x00, 0x03, 0x02},                    // a document step of 0 is read as one
      {0x05, 0xFD, 0x01, 0x00},                          // a first position of 0 is refused
      {0x05, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF},              // a position past the highest
      {0x05, 0xFF, 0x80, 0x00, 0x00, 0x00},              // a negative number
      {0x05, 0xF9},                                      // a marker of no entry
      {0x05, 0xFD, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x01},  // a document past the last
  };
  for (const auto& entries : cases) {
    Bytes bytes = {0, 0, 0, 0, new_key_mark, 0, 0x20, 'A', 0, 0x01, 0x01};
    bytes.insert(bytes.end(), entries.begin(), entries.end());
    const Bytes end_mark = {new_key_mark, 0,    0xFF, 0xFF, 0,    0xFF, 0x7F, 0xFF,
                            0xFF,         0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF};
    bytes.insert(bytes.end(), end_mark.begin(), end_mark.end());
    scratch.write("refused", text_of(bytes));
    const RecordFile file = RecordFile::open(api, scratch.path("refused"), Open::read);
    const auto each = entries_read(file, log, 0, {});
    EXPECT_TRUE(entries_read(file, log, 8, {no_document, highest_position}) == each)
        << entries.size() << " " << each.size();
  }
}

/// Words for the sort buffer to deal out: their zones and where they stand.
struct Word {
  std::vector<Zone> zones;
  std::string word;
  Occurrence at;
};

/// The segments that a sort buffer of this size writes of these words: from the runs as they were
/// dealt out, or from their occurrences in order.
std::string segments_of(ZRAPIH* api, const IndexLog& log, const test::ScratchDirectory& scratch,
                        std::span<const Word> words, std::size_t size, bool dealt) {
  const std::string name = dealt ? "dealt" : "sorted";
  const RecordFile file = create_file(api, scratch.path(name));
  SegmentWriter writer(file, log);
  const auto close = [&] {
    if (!writer.zriomseg()) ADD_FAILURE() << name;
    return 0;
  };
  std::optional<ZRISB> buffer;
  if (dealt) {
    buffer.emplace(api, ZRISB::Settings{.size = size}, [&](DealtBatch batch) {
      writer.zriomopn();
      while (const auto run = batch()) writer.put_run(run->key, run->occurrences);
      return close();
    });
  } else {
    buffer.emplace(api, ZRISB::Settings{.size = size}, [&](SortedBatch batch) {
      writer.zriomopn();
      while (const auto run = batch()) {
        writer.zriomput(run->key, run->occurrences.front());
        writer.put_all(run->occurrences.subspan(1));
      }
      return close();
    });
  }
  EXPECT_EQ(buffer->zrisbi(), 0);
  for (const auto& [zones, word, at] : words) EXPECT_EQ(buffer->zriscnd(zones, word, at), 0);
  EXPECT_EQ(buffer->zrisbc(), 0);
  buffer.reset();
  return scratch.read(name);
}

TEST_F(Segments, WriteDealtRunsAsTheirOccurrencesInOrder) {
  std::mt19937 random(11);
  std::vector<Word> words;
  const std::vector<Zone> text{zones::text};
  // Keys of every length, in several zones at once.
  for (std::size_t length = 1; length <= longest_word; ++length) {
    words.push_back({{zones::text, 40, 200}, std::string(length, 'K'), {1, int(length)}});
  }
  // A common word whose run is longer than the stream's buffer, in order and with repeats, one
  // that comes out of order in a later document, and numeric values in no order at all.
  for (int i = 0; i < 40000; ++i) {
    const Occurrence at{2 + i / 300, int(random() % 3 == 0 ? i - i % 2 : i)};
    words.push_back({text, "THE", at});
    if (i % 1000 == 999) words.push_back({text, "LATE", {2 + (i + 1) / 300, i}});
    words.push_back({text, std::string(value_word), {at.document, int(random() % 100000)}});
  }
  // Short runs that come out of order: a document before the last, a position before the last.
  words.push_back({text, "BACK", {9, 5}});
  words.push_back({text, "BACK", {8, 7}});
  words.push_back({text, "STEP", {300, 900}});
  words.push_back({text, "STEP", {300, 400}});
  words.push_back({text, "STEP", {300, 400}});
  for (const std::size_t size : {ZRISB::unlimited, std::size_t{400000}}) {
    const std::string dealt = segments_of(api, log, scratch, words, size, true);
    const std::string sorted = segments_of(api, log, scratch, words, size, false);
    EXPECT_GT(sorted.size(), BulkStream::default_buffer_size) << size;
    EXPECT_TRUE(dealt == sorted) << size;
  }
}

}  // namespace
}  // namespace orvex
