/*
 * Gathers word occurrences, numbers each distinct key through a hash table, and on a flush hands
 * out the keys in order with their occurrences. An occurrence is stored as a small offset into a
 * stretch of one document, next to its key's number. A flush sorts the keys alone, deals the
 * entries out to them by counting, and lets the flush operation pull one run after another. Adding
 * to a full buffer flushes it first. The buffer must be made active with `zrisbi` before `zriscnd`
 * accepts words, and a context has one active buffer at a time.
 */
#include "engine/store/sort_buffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "engine/base/huge_pages.h"
#include "engine/store/index_messages.h"

namespace orvex {
namespace {

constexpr Site activate_site{179};

// Numbers that no real zone has. Their keys repeat one byte in place of the zone code.
constexpr Zone removal_zone = 1;
constexpr Zone check_zone = 0xFFFF;

// What an entry counts as. Limits on the word data of a pass are stated in these terms.
constexpr std::size_t entry_overhead = 16;
constexpr std::size_t entry_alignment = 4;
constexpr std::size_t index_bytes_per_entry = 4;

// A power of two, and doubling keeps it one, since places in the table are found with a mask.
constexpr std::size_t first_table_size = 256;
constexpr std::size_t head_size = sizeof(std::uint64_t);

struct ActiveSortBuffer {
  const ZRISB* buffer = nullptr;
};

/// Reserves room that will be filled from one end.
template <typename Item>
void reserve_large(std::vector<Item>& items, std::size_t count) {
  items.reserve(count);
  advise_huge_pages(items.data(), items.capacity() * sizeof(Item));
}

// Copying allows any alignment. The number depends on the machine's byte order, so it serves for
// hashing and equality, not for sorting.
template <typename Word>
std::uint64_t load(const char* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

/// A word's first eight bytes in one number. Words of one length that differ in them get different
/// numbers. The loads overlap, to do without a loop.
inline std::uint64_t head_of(std::string_view word) {
  const char* const bytes = word.data();
  const std::size_t length = word.size();
  if (length >= head_size) return load<std::uint64_t>(bytes);
  // "KERNEL" is loaded as "KERN" and "RNEL". Below, "OF" gives the bytes O, F, F, and a single
  // letter comes three times.
  if (length >= 4)
    return load<std::uint32_t>(bytes) << 32 | load<std::uint32_t>(bytes + length - 4);
  if (length == 0) return 0;
  return load<std::uint8_t>(bytes) << 16 | load<std::uint8_t>(bytes + length / 2) << 8 |
         load<std::uint8_t>(bytes + length - 1);
}

inline std::size_t hash_of(std::uint64_t head, Zone zone, std::string_view word) {
  const auto mix = [](std::uint64_t value) {
    constexpr std::uint64_t golden_ratio = 0x9E3779B97F4A7C15;
    value = (value ^ value >> 32) * golden_ratio;
    return value ^ value >> 32;
  };
  // The length and zone go in at the top, so that equal heads with another zone or length hash
  // apart.
  std::uint64_t hash = mix(head + (std::uint64_t{zone} << 40) + (word.size() << 56));
  for (std::size_t at = head_size; at < word.size(); at += head_size) {
    // The last load is moved back to end with the word: one of 20 bytes is read from 8 and then
    // from 12, not 16. The loop runs only for words longer than a head, so the subtraction cannot
    // wrap.
    hash = mix(hash ^ load<std::uint64_t>(word.data() + std::min(at, word.size() - head_size)));
  }
  return hash;
}

/// Whether two words of one length and head, longer than a head, are the same. Inline, so that a
/// look-up calls nothing.
inline bool same_rest(const char* one, const char* other, std::size_t length) {
  for (std::size_t at = head_size; at < length; at += head_size) {
    const std::size_t from = std::min(at, length - head_size);
    if (load<std::uint64_t>(one + from) != load<std::uint64_t>(other + from)) return false;
  }
  return true;
}

/// Compares whole numbers, since whether the document changes is hard for a processor to foresee.
std::int64_t order_of(Occurrence at) { return (std::int64_t{at.document} << 32) + at.position; }

}  // namespace

ZRISB::ZRISB(ZRAPIH* api, Settings settings, DealtFlush flush)
    : ZRISB(api, std::move(settings), Flush{}) {
  // `zrisbc` prefers this one when it is set; `flush_` stays empty.
  dealt_flush_ = std::move(flush);
}

ZRISB::ZRISB(ZRAPIH* api, Settings settings, Flush flush)
    : api_(api),
      settings_(std::move(settings)),
      flush_(std::move(flush)),
      slots_(first_table_size) {
  // Too small a size becomes the default, not the smallest: 1000 turns into 206000, while 2048
  // stays.
  if (settings_.size < smallest_size) settings_.size = default_size;
  if (settings_.size != unlimited) {
    settings_.size -= settings_.size % entry_alignment;
    // An entry counts as at least 20 bytes, so the default size makes room for 10300 and the
    // vector need not grow before a flush.
    reserve_large(entries_, std::min(settings_.size / (entry_overhead + index_bytes_per_entry),
                                     most_entries));
  }
  if (!settings_.dump_path.empty()) {
    dump_.reset(std::fopen(settings_.dump_path.c_str(), "we"));
    // A dump that cannot be created is reported but does not stop the buffer, which then works as
    // if none had been asked for.
    if (!dump_)
      print_message(api, settings_.log, IndexMessage::cannot_create, settings_.program,
                    settings_.dump_path);
  }
  clear();
}

int ZRISB::zrisbi() {
  auto& active = api_->state.get<ActiveSortBuffer>().buffer;
  if (active) return fail(api_, Error::busy, activate_site);
  active = this;
  active_ = true;
  clear();
  if (zrdebug && settings_.log)
    zrufprnf(api_, settings_.log, "%s: -b %ld\n", settings_.program, size());
  return 0;
}

void ZRISB::zrisbe() {
  // Only the buffer that holds the claim gives it up. The destructor comes here too, and must not
  // release another buffer's claim.
  if (std::exchange(active_, false)) api_->state.get<ActiveSortBuffer>().buffer = nullptr;
}

void ZRISB::clear() {
  // Without key bytes no slot is taken, and refilling the table can be skipped. The table keeps
  // the size it has grown to.
  if (!key_bytes_.empty()) std::ranges::fill(slots_, Slot{});
  key_bytes_.clear();
  // The single 0 is where the first key will begin; `enter_key` relies on there being one more
  // start than keys.
  key_starts_.assign(1, 0);
  entries_.clear();
  stretches_.clear();
  entry_bytes_ = 0;
}

std::string_view ZRISB::key(KeyNumber number) const {
  // With starts 0, 4 and 11, key 1 is the 7 bytes from 4 on. The view is good only until another
  // key is appended or the buffer is cleared.
  return {key_bytes_.data() + key_starts_[number], key_starts_[number + 1] - key_starts_[number]};
}

std::string_view ZRISB::word_of(const Slot& slot) const {
  // When the zone comes first, its one byte is skipped to reach the word.
  return {key_bytes_.data() + key_starts_[slot.key] + (settings_.form.zone_last() ? 0 : 1),
          slot.length};
}

[[gnu::always_inline]] inline ZRISB::KeyNumber ZRISB::key_number(Zone zone, std::string_view word) {
  const std::uint64_t head = head_of(word);
  const std::size_t mask = slots_.size() - 1;
  // Tries one slot after another until it meets the word or a free slot. It ends because
  // `enter_key` keeps at least half of the table free.
  for (std::size_t place = hash_of(head, zone, word);; ++place) {
    Slot& slot = slots_[place & mask];
    // Up to eight bytes, an equal head and length already mean the same word; only longer ones
    // need a look at the stored key.
    if (slot.head == head && slot.zone == zone && slot.length == word.size() &&
        (word.size() <= head_size || same_rest(word_of(slot).data(), word.data(), word.size()))) {
      return slot.key;
    }
    if (slot.zone == 0)
      return enter_key(slot, {head, zone, static_cast<std::uint16_t>(word.size())}, word);
  }
}

ZRISB::KeyNumber ZRISB::enter_key(Slot& slot, Slot contents, std::string_view word) {
  const KeyForm form = settings_.form;
  const bool special = contents.zone == removal_zone || contents.zone == check_zone;
  form.append_key(key_bytes_, word,
                  special ? std::string(form.zone_bytes(), static_cast<char>(contents.zone))
                          : form.zone_text(contents.zone));
  // The last start, which so far marked the end, becomes this key's beginning.
  contents.key = static_cast<KeyNumber>(key_starts_.size() - 1);
  key_starts_.push_back(static_cast<std::uint32_t>(key_bytes_.size()));
  slot = contents;
  // With 256 slots, the 128th key makes 129 starts and doubles the table.
  if (key_starts_.size() > slots_.size() / 2) grow_table();
  // Growing replaces the slots, after which `slot` refers to freed memory, so the number is taken
  // from the copy.
  return contents.key;
}

void ZRISB::grow_table() {
  std::vector<Slot> larger;
  reserve_large(larger, slots_.size() * 2);
  larger.resize(slots_.size() * 2);
  const std::size_t mask = larger.size() - 1;
  for (const Slot& slot : slots_) {
    if (slot.zone == 0) continue;
    // The keys are known to differ, so any free place will do and no words are compared.
    std::size_t place = hash_of(slot.head, slot.zone, word_of(slot));
    while (larger[place & mask].zone != 0) ++place;
    larger[place & mask] = slot;
  }
  slots_ = std::move(larger);
}

[[gnu::always_inline]] inline int ZRISB::add(Zone zone, std::string_view word, Occurrence at) {
  const std::size_t bytes = (word.size() + entry_overhead + settings_.form.wide_zones()) /
                            entry_alignment * entry_alignment;
  // The new entry is counted before it goes in: "KERNEL" with a narrow zone counts as 22 rounded
  // down to 20, and 4 more for its index.
  if (entry_bytes_ + bytes + (entries_.size() + 1) * index_bytes_per_entry >= settings_.size ||
      entries_.size() == most_entries) {
    if (zrdebug && settings_.log) zrufprnf(api_, settings_.log, "%s: sorting\n", settings_.program);
    // Flushing empties the stretches and the key table, so it has to come before either is used
    // for this entry. If it fails, the entry is not added.
    if (zrisbc() != 0) return -1;
  }
  const auto offset = [&] {
    return static_cast<std::uint64_t>(std::int64_t{at.position} - stretches_.back().start.position);
  };
  // A position before the start wraps to a huge number and so also begins a stretch. From a start
  // of 100, position 355 still fits with offset 255; 356 and 99 do not.
  if (stretches_.empty() || stretches_.back().start.document != at.document ||
      offset() >> offset_bits != 0) [[unlikely]] {
    begin_stretch(at);
  }
  entries_.push_back({static_cast<std::uint8_t>(offset()), key_number(zone, word)});
  entry_bytes_ += bytes;
  return 0;
}

int ZRISB::zriscnd(std::span<const Zone> zones, std::string_view word, Occurrence at) {
  // A word in one zone that needs no change is by far the most frequent call.
  if (active_ && !dump_ && zones.size() == 1 &&
      (zones.front() <= zones::highest_narrow || settings_.form.zone_last())) {
    return add(zones.front(), word, at);
  }
  return add_each(zones, word, at);
}

[[gnu::noinline]] int ZRISB::add_each(std::span<const Zone> zones, std::string_view word,
                                      Occurrence at) {
  if (!active_) {
    zruputs("zriscnd: NULL ZRISB\n", stderr);
    return fail(api_, Error::not_open, activate_site);
  }
  for (Zone zone : zones) {
    if (dump_) dump(zone, word, at);
    // A key with the zone first has room for the low byte of its code only.
    if (zone > zones::highest_narrow && !settings_.form.zone_last()) zone = zruztc(zone).back();
    // After a failed flush the remaining zones are not entered.
    if (add(zone, word, at) != 0) return -1;
  }
  return 0;
}

[[gnu::noinline]] void ZRISB::begin_stretch(Occurrence at) {
  // Must run before the entry is pushed, since the present count is that entry's index.
  stretches_.push_back({static_cast<std::uint32_t>(entries_.size()), at});
}

int ZRISB::add_removal(std::int32_t document) { return add(removal_zone, {}, {document, 0}); }

int ZRISB::add_check_entry(std::int32_t count) {
  // With the zone last, the zone cannot carry the key to the end of the order, so the word itself
  // has to be the end mark.
  const std::string word(settings_.form.zone_last() ? 1 : 0, KeyForm::end_mark);
  // The count travels in the position.
  return add(check_zone, word, {no_document, count});
}

void ZRISB::dump(Zone zone, std::string_view word, Occurrence at) const {
  const bool is_value = zone == zones::date || word.starts_with(value_word);
  zrufprnf(api_, dump_.get(), is_value ? "f \"%s\" %ld %C %ld\n" : "f \"%S\" %ld %C %ld\n",
           is_value ? "\\#" : word, zone, at.document, at.position);
}

std::vector<ZRISB::KeyNumber> ZRISB::keys_in_order() const {
  struct Sortable {
    std::uint64_t start;
    KeyNumber number;
  };
  std::vector<Sortable> sortable(key_starts_.size() - 1);
  for (KeyNumber number = 0; number < sortable.size(); ++number) {
    // Keys shorter than eight bytes are padded with zeros, so different keys can share a start;
    // the comparison then falls back on the whole keys.
    std::array<std::uint8_t, head_size> start{};
    key(number).copy(reinterpret_cast<char*>(start.data()), start.size());
    sortable[number] = {platform::load_number(start), number};
  }
  std::ranges::sort(sortable, [this](const Sortable& a, const Sortable& b) {
    return a.start != b.start ? a.start < b.start : key(a.number) < key(b.number);
  });
  std::vector<KeyNumber> order(sortable.size());
  std::ranges::transform(sortable, order.begin(), &Sortable::number);
  return order;
}

/// Deals the entries out to the keys in this order. Tells for each key where its run ends.
std::vector<std::uint32_t> ZRISB::zrimsrt(std::span<const KeyNumber> order) {
  // First the number of each key's occurrences, then where the next of them goes.
  std::vector<std::uint32_t> places(order.size());
  for (const Entry entry : entries_) ++places[entry.number];
  std::uint32_t taken = 0;
  // With 2 entries for key 0, 3 for key 1 and the order 1, 0, key 1 gets place 0 and key 0 gets
  // place 3. The exchange must finish before `taken` grows.
  for (const KeyNumber number : order) taken += std::exchange(places[number], taken);

  if (sorted_room_ < entries_.size()) {
    // Frees the old room first, so that the two are not held at once.
    sorted_.reset();
    sorted_room_ = entries_.capacity();
    sorted_ = std::make_unique_for_overwrite<Entry[]>(sorted_room_);
    advise_huge_pages(sorted_.get(), sorted_room_ * sizeof(Entry));
  }
  for (std::uint32_t stretch = 0; stretch < stretches_.size(); ++stretch) {
    const std::size_t first = stretches_[stretch].first_entry;
    const std::size_t end =
        stretch + 1 < stretches_.size() ? stretches_[stretch + 1].first_entry : entries_.size();
    for (const Entry entry : std::span(entries_).subspan(first, end - first)) {
      // The number changes its meaning here from key to stretch. Each place moves on by one per
      // entry and finally stands just past its key's run. Entries of one key keep their order of
      // arrival.
      sorted_[places[entry.number]++] = {entry.offset, stretch};
    }
  }
  return places;
}

std::span<const Occurrence> DealtRun::in_order(std::vector<Occurrence>& room) const {
  // The room only grows, so that it is not filled in twice, and to no more than the longest run.
  if (room.size() < size()) {
    room.reserve(size());
    room.resize(size());
  }
  // The room may still be longer from an earlier run, so only its beginning is used.
  const std::span occurrences = std::span(room).first(size());
  bool in_order = true;
  std::int64_t last = std::numeric_limits<std::int64_t>::min();
  for (std::size_t i = 0; i < size(); ++i) {
    occurrences[i] = (*this)[i];
    const std::int64_t order = order_of(occurrences[i]);
    // Equal occurrences count as being in order. The loop does not stop at a misplaced one, since
    // it must copy the whole run anyway.
    in_order &= order >= last;
    last = order;
  }
  // Only numeric values, fields and documents that number themselves can be out of order.
  if (!in_order) std::ranges::sort(occurrences);
  return occurrences;
}

int ZRISB::zrisbc() {
  const std::vector<KeyNumber> order = keys_in_order();
  const std::vector<std::uint32_t> ends = zrimsrt(order);
  auto next = order.begin();
  std::uint32_t start = 0;
  const auto next_run = [&] {
    const KeyNumber number = *next++;
    // Runs lie side by side in key order, so the end of one is the start of the next.
    const std::span run(sorted_.get() + start, sorted_.get() + ends[number]);
    start = ends[number];
    return DealtKeyRun{key(number), DealtRun(run, stretches_.data())};
  };
  // One room serves all runs, which is why a `KeyRun` lasts only until the next call.
  std::vector<Occurrence> occurrences;
  const int result = dealt_flush_ ? dealt_flush_([&]() -> std::optional<DealtKeyRun> {
    if (next == order.end()) return std::nullopt;
    return next_run();
  })
                                  : flush_([&]() -> std::optional<KeyRun> {
                                      if (next == order.end()) return std::nullopt;
                                      const auto [key, run] = next_run();
                                      return KeyRun{key, run.in_order(occurrences)};
                                    });
  // The runs point into the keys, stretches and dealt entries, so clearing waits until the flush
  // operation returns. It also happens after a failure: the entries are not kept for another try.
  clear();
  return result;
}

}  // namespace orvex
