#include "engine/store/sort_buffer.h"

#include <gmock/gmock.h>

#include <map>
#include <random>

#include "tests/support/engine/engine_fixture.h"

namespace orvex {
namespace {

using Runs = std::vector<std::pair<std::string, std::vector<Occurrence>>>;

/// What the buffer should hand on: every key once, in byte order, with its occurrences in order.
class Model {
 public:
  explicit Model(KeyForm form) : form_(form) {}

  void add(Zone zone, std::string_view word, Occurrence at) {
    occurrences_[form_.key_of({word, zone})].push_back(at);
  }
  Runs runs() const {
    Runs runs(occurrences_.begin(), occurrences_.end());
    for (auto& [key, occurrences] : runs) std::ranges::stable_sort(occurrences);
    return runs;
  }

 private:
  KeyForm form_;
  std::map<std::string, std::vector<Occurrence>> occurrences_;
};

/// Words that the hash table has to tell apart: many of them, long ones that differ only after
/// the first eight bytes, short ones that differ in one byte, and the same word in other zones.
std::vector<std::string> crowded_words(std::mt19937& random) {
  std::vector<std::string> words;
  std::uniform_int_distribution<int> letter('A', 'Z');
  for (int length = 1; length <= 24; ++length) {
    for (int count = 0; count < 1500; ++count) {
      std::string word(static_cast<std::size_t>(length), 'Q');
      for (char& byte : word) byte = static_cast<char>(letter(random));
      words.push_back(word);
    }
  }
  for (int i = 0; i < 2000; ++i) words.push_back("INTERRUP" + std::to_string(i));
  for (int i = 0; i < 676; ++i)
    words.push_back(std::string{static_cast<char>('A' + i / 26), static_cast<char>('A' + i % 26)});
  return words;
}

class SortBuffer : public test::EngineTest {
 protected:
  /// Collects what the flushes hand on, flush after flush.
  ZRISB::Flush collect() {
    return [this](SortedBatch batch) {
      Runs segment;
      while (const auto run = batch()) {
        segment.emplace_back(std::string(run->key),
                             std::vector(run->occurrences.begin(), run->occurrences.end()));
      }
      segments.push_back(std::move(segment));
      return 0;
    };
  }

  std::vector<Runs> segments;
};

TEST_F(SortBuffer, HandsOnEveryKeyInOrderWithItsOccurrences) {
  for (const KeyForm form :
       {KeyForm(), KeyForm(KeyForm::zone_last_bit | KeyForm::wide_zones_bit)}) {
    segments.clear();
    std::mt19937 random(17);
    const std::vector<std::string> words = crowded_words(random);
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::uniform_int_distribution<int> step(0, 9);
    Model model(form);
    ZRISB buffer(api, {form, ZRISB::unlimited}, collect());
    ASSERT_EQ(buffer.zrisbi(), 0);
    // A key with the zone first holds one byte of it, so only there a field has a narrow zone.
    const Zone text_and_field[] = {zones::text, form.wide_zones() ? Zone{300} : Zone{40}};
    Occurrence at{1, 0};
    for (int i = 0; i < 200000; ++i) {
      // Now and then a long gap, a new document, or a value that stands before the last.
      const int kind = step(random);
      if (kind == 0) at = {at.document + 1, 0};
      at.position += kind == 1 ? 700 : 1 + kind;
      const Occurrence where = kind == 2 ? Occurrence{at.document, at.position / 3} : at;
      const std::string& word = words[i < std::ssize(words) ? i : pick(random)];
      const std::span zones = std::span(text_and_field).first(kind == 3 ? 2 : 1);
      ASSERT_EQ(buffer.zriscnd(zones, word, where), 0);
      for (const Zone zone : zones) model.add(zone, word, where);
    }
    ASSERT_EQ(buffer.zrisbc(), 0);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_TRUE(segments[0] == model.runs()) << form.bits();
  }
}

TEST_F(SortBuffer, StartsEachFlushEmpty) {
  ZRISB buffer(api, {KeyForm(), ZRISB::smallest_size}, collect());
  ASSERT_EQ(buffer.zrisbi(), 0);
  Model model{KeyForm()};
  const Zone text = zones::text;
  for (int i = 0; i < 1000; ++i) {
    const std::string word = "W" + std::to_string(i % 37);
    ASSERT_EQ(buffer.zriscnd({&text, 1}, word, {1 + i / 100, i}), 0);
  }
  ASSERT_EQ(buffer.zrisbc(), 0);
  ASSERT_GT(segments.size(), 2u);
  // Each segment holds what came since the one before, and together they hold everything.
  std::map<std::string, std::vector<Occurrence>> merged;
  for (const Runs& segment : segments) {
    EXPECT_TRUE(std::ranges::is_sorted(segment, {}, &Runs::value_type::first));
    for (const auto& [key, occurrences] : segment)
      merged[key].insert(merged[key].end(), occurrences.begin(), occurrences.end());
  }
  for (int i = 0; i < 1000; ++i) model.add(text, "W" + std::to_string(i % 37), {1 + i / 100, i});
  EXPECT_TRUE(Runs(merged.begin(), merged.end()) == model.runs());
}

/// Sorts what a flush should hold, and tells where a buffer of a given size flushes from what each
/// entry counts as: its word's length and 16 bytes, a multiple of 4, and 4 bytes for its place.
class FlushModel {
 public:
  FlushModel(KeyForm form, std::size_t size) : form_(form), size_(size) {}

  void add(Zone zone, std::string_view word, Occurrence at) {
    const std::size_t bytes = (word.size() + 16 + (form_.wide_zones() ? 1 : 0)) / 4 * 4;
    if (bytes_ + bytes + (entries_.size() + 1) * 4 >= size_) end_segment();
    entries_.emplace_back(form_.key_of({word, zone}), at);
    bytes_ += bytes;
  }
  std::size_t entries() const { return entries_.size(); }
  std::size_t bytes() const { return bytes_; }
  std::vector<Runs> segments() {
    end_segment();
    return segments_;
  }

 private:
  void end_segment() {
    std::ranges::stable_sort(entries_);
    Runs runs;
    for (const auto& [key, at] : entries_) {
      if (runs.empty() || runs.back().first != key)
        runs.emplace_back(key, std::vector<Occurrence>{});
      runs.back().second.push_back(at);
    }
    segments_.push_back(std::move(runs));
    entries_.clear();
    bytes_ = 0;
  }

  KeyForm form_;
  std::size_t size_;
  std::vector<std::pair<std::string, Occurrence>> entries_;
  std::size_t bytes_ = 0;
  std::vector<Runs> segments_;
};

TEST_F(SortBuffer, FlushesWhereItsBytesRunOutAndHandsOnEachFlushSorted) {
  for (const KeyForm form :
       {KeyForm(), KeyForm(KeyForm::zone_last_bit | KeyForm::wide_zones_bit)}) {
    segments.clear();
    constexpr std::size_t size = 60000;
    std::mt19937 random(29);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> letter('A', 'Z');
    std::uniform_int_distribution<std::size_t> length(1, 30);
    const std::string common[] = {"THE", "OF", "A", "KERNEL"};
    const Zone zone_choice[] = {zones::text, zones::lowest,
                                form.wide_zones() ? Zone{300} : Zone{40}};
    FlushModel model(form, size);
    ZRISB buffer(api, {form, size}, collect());
    ASSERT_EQ(buffer.zrisbi(), 0);
    Occurrence at{10, 0};
    for (int i = 0; i < 40000; ++i) {
      // Mostly the next position; now and then a new document, a long gap, or a document or
      // position before the last, as documents that number themselves and values give.
      const int kind = percent(random);
      if (kind < 3) at = {at.document + 1, 0};
      at.position += kind < 6 ? 300 : 1;
      Occurrence where = at;
      if (kind >= 6 && kind < 9) where = {at.document - 1 - kind % 3, at.position / 2};
      if (kind == 9) where.position = 0;
      std::string word;
      if (percent(random) < 40) {
        word = common[static_cast<std::size_t>(percent(random)) % std::size(common)];
      } else {
        word.resize(length(random));
        for (char& byte : word) byte = static_cast<char>(letter(random));
      }
      const std::size_t zone_count = kind % 10 == 0 ? 3 : 1 + (kind % 5 == 1 ? 1 : 0);
      const std::span zones = std::span(zone_choice).first(zone_count);
      ASSERT_EQ(buffer.zriscnd(zones, word, where), 0);
      for (const Zone zone : zones) model.add(zone, word, where);
    }
    EXPECT_EQ(buffer.zrisbn(), model.entries());
    EXPECT_EQ(buffer.zrisbl(), model.bytes());
    ASSERT_EQ(buffer.zrisbc(), 0);
    const std::vector<Runs> expected = model.segments();
    ASSERT_EQ(segments.size(), expected.size()) << form.bits();
    EXPECT_GT(segments.size(), 10u);
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(segments[i] == expected[i]) << form.bits() << " flush " << i;
  }
}

}  // namespace
}  // namespace orvex
