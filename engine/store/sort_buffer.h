// The sort buffer: collects word occurrences and hands them on in the order of key, document and
// position.
//
// Words are looked up in a hash table as they come, so only the distinct keys are ever sorted.
// Occurrences arrive nearly in order and are dealt out to their keys in one pass. They are kept
// small, since touching fresh memory costs more than anything that is done with them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/key_form.h"
#include "engine/store/occurrence.h"
#include "platform/files.h"

namespace orvex {

/// The occurrences of one key, in order. Equal ones are all there.
struct KeyRun {
  std::string_view key;
  std::span<const Occurrence> occurrences;
};
/// Each call gives the run of the next key, which is good until the call after it.
using SortedBatch = std::function<std::optional<KeyRun>()>;

/// The occurrences of one key as the buffer deals them out, in the order in which they came: each
/// as an offset from the start of a stretch of one document. Only numeric values, fields and
/// documents that number themselves can come out of order, so a writer can take them as they are
/// and turn to `in_order` when it meets one that is not.
class DealtRun {
 public:
  static constexpr int offset_bits = 8;
  static constexpr int number_bits = 32 - offset_bits;
  struct Entry {
    /// From the start of its stretch.
    std::uint32_t offset : offset_bits;
    /// In the order of arrival that of its key, and once dealt out to its key that of its stretch.
    std::uint32_t number : number_bits;
  };
  /// The entries from `first_entry` on lie in one document, a little after `start`.
  struct Stretch {
    std::uint32_t first_entry;
    Occurrence start;
  };

  DealtRun(std::span<const Entry> entries, const Stretch* stretches)
      : entries_(entries), stretches_(stretches) {}

  std::size_t size() const { return entries_.size(); }
  Occurrence operator[](std::size_t i) const {
    const Occurrence start = stretches_[entries_[i].number].start;
    return {start.document, start.position + static_cast<std::int32_t>(entries_[i].offset)};
  }
  /// The occurrences, in order, in the room given.
  std::span<const Occurrence> in_order(std::vector<Occurrence>& room) const;

 private:
  std::span<const Entry> entries_;
  const Stretch* stretches_;
};
struct DealtKeyRun {
  std::string_view key;
  DealtRun occurrences;
};
/// The same as `SortedBatch`, for a flush that takes the runs as they were dealt out.
using DealtBatch = std::function<std::optional<DealtKeyRun>()>;

class ZRISB final : public WordSink {
 public:
  static constexpr std::size_t default_size = 206000;
  static constexpr std::size_t smallest_size = 2048;
  /// A buffer of this size is flushed unasked only when it has 16 million entries.
  static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

  /// Gives 0, or -1 with the error set.
  using Flush = std::function<int(SortedBatch)>;
  using DealtFlush = std::function<int(DealtBatch)>;

  struct Settings {
    KeyForm form;
    /// An entry counts as its word's length and some 20 bytes.
    std::size_t size = default_size;
    /// Where `zrdebug` traces go, and under which name.
    std::FILE* log = nullptr;
    std::string program{};
    /// A file that gets a line for each entry.
    std::string dump_path{};
  };

  ZRISB(ZRAPIH* api, Settings settings, Flush flush);
  ZRISB(ZRAPIH* api, Settings settings, DealtFlush flush);
  ZRISB(const ZRISB&) = delete;
  ZRISB& operator=(const ZRISB&) = delete;
  ~ZRISB() override { zrisbe(); }

  /// Makes this the context's one active buffer, and empties it. Error 16 when one is active.
  int zrisbi();
  /// Ends that. Entries that were not flushed are lost.
  void zrisbe();

  /// Each of these flushes first when the buffer is full.
  int zriscnd(std::span<const Zone> zones, std::string_view word, Occurrence at) override;
  /// A removal's key begins with the separator, and so sorts before every word.
  int add_removal(std::int32_t document);
  /// The check entry sorts after every word and tells how many entries came before it.
  int add_check_entry(std::int32_t count);

  /// Sorts, flushes and empties the buffer; the flush operation's result.
  int zrisbc();

  std::size_t size() const { return settings_.size; }
  /// The bytes that the entries count as, and their number.
  std::size_t zrisbl() const { return entry_bytes_; }
  std::size_t zrisbn() const { return entries_.size(); }

 private:
  using KeyNumber = std::uint32_t;

  /// A slot of the hash table. It holds all of a short word, so most look-ups touch nothing else.
  struct Slot {
    std::uint64_t head = 0;
    Zone zone = 0;  ///< 0: the slot is free.
    std::uint16_t length = 0;
    KeyNumber key = 0;
  };
  using Stretch = DealtRun::Stretch;
  using Entry = DealtRun::Entry;
  static constexpr int offset_bits = DealtRun::offset_bits;
  static constexpr std::size_t most_entries = (1 << DealtRun::number_bits) - 1;

  int add(Zone zone, std::string_view word, Occurrence at);
  void begin_stretch(Occurrence at);
  int add_each(std::span<const Zone> zones, std::string_view word, Occurrence at);
  KeyNumber key_number(Zone zone, std::string_view word);
  KeyNumber enter_key(Slot& slot, Slot contents, std::string_view word);
  void grow_table();
  std::string_view key(KeyNumber number) const;
  std::string_view word_of(const Slot& slot) const;
  std::vector<KeyNumber> keys_in_order() const;
  std::vector<std::uint32_t> zrimsrt(std::span<const KeyNumber> order);
  void dump(Zone zone, std::string_view word, Occurrence at) const;
  void clear();

  ZRAPIH* api_;
  Settings settings_;
  Flush flush_;
  DealtFlush dealt_flush_;
  platform::StdioFile dump_;
  bool active_ = false;

  std::vector<Slot> slots_;
  /// All keys, one after another, and where each begins; one more start marks the end.
  std::string key_bytes_;
  std::vector<std::uint32_t> key_starts_;
  std::vector<Entry> entries_;
  std::vector<Stretch> stretches_;
  std::size_t entry_bytes_ = 0;
  /// Kept from one flush to the next, since fresh memory is slow to touch. It is not cleared
  /// either, since the entries are dealt out to every place of it before any is read.
  std::unique_ptr<Entry[]> sorted_;
  std::size_t sorted_room_ = 0;
};

}  // namespace orvex
