// The hits of a search, as it collects and orders them.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/base/huge_pages.h"
#include "engine/search/query/parameters.h"

namespace orvex {

/// A word position times 256, plus the length of the word there.
using PositionRecord = std::uint32_t;

// A hit's index record, three words:
//
//   data reference   where its data is, in its own result list
//   sort key         bits 0-21 rank or packed date; 22-29 all ones less the collection when hits
//                    are grouped; bit 30: the date is inverted, for ascending order
//   flags            bits 0-15 ordinal; 16-22 member of a set; 23-29 collection; 30: it has a key
struct ZRHIT {
  static constexpr std::uint32_t value_bits = 0x3FFFFF;
  static constexpr int group_shift = 22;
  static constexpr std::uint32_t group_bits = 0xFF << group_shift;
  static constexpr std::uint32_t inverted_bit = 1 << 30;
  static constexpr std::uint32_t ordinal_bits = 0xFFFF;
  static constexpr int member_shift = 16;
  static constexpr int collection_shift = 23;
  static constexpr std::uint32_t index_bits = 0x7F;
  static constexpr std::uint32_t has_key_bit = 1 << 30;

  bool has_key() const { return (flags & has_key_bit) != 0; }
  bool is_grouped() const { return has_key() && (key & group_bits) != group_bits; }
  std::size_t collection() const { return flags >> collection_shift & index_bits; }
  std::uint32_t ordinal() const { return flags & ordinal_bits; }
  void set_ordinal(std::size_t ordinal) {
    flags = (flags & ~ordinal_bits) | std::min<std::size_t>(ordinal, ordinal_bits);
  }
  /// The rank or the packed date.
  std::int32_t value() const;

  std::uint32_t data_reference = 0;
  std::uint32_t key = 0;
  std::uint32_t flags = 0;
};

struct Hit : ZRHIT {
  /// With the member bits of a set. 0 for a hit on a remote server, which has to be asked.
  std::int32_t document = 0;
  /// Its part of the list's positions.
  std::uint32_t first_position = 0;
  std::uint32_t position_count = 0;
};

/// Which collection of a search, and which member if that is a set.
struct ListPart {
  std::size_t collection = 0;
  std::uint16_t member = 0;
  std::uint16_t member_bits = 0;

  std::int32_t numbered(std::int32_t document) const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(document) << member_bits | member);
  }
};

/// What the hits of one part of a search under one order have in common. A common word adds a
/// hit for nearly every document, so this is worked out once.
struct HitForm {
  HitForm(ListPart part, const ResultOrder& order);

  ListPart part;
  /// The collection, the member and whether there is a key: all the flags but the ordinal.
  std::uint32_t flags;
  /// The group bits of the key.
  std::uint32_t key;
  bool has_key;
  bool ascending;

  /// The key of a hit of this form, with its rank or its packed date.
  std::uint32_t key_of(std::int32_t value) const {
    if (!has_key) return 0;
    return key | (ascending ? ZRHIT::inverted_bit | (ZRHIT::value_bits - value) : value);
  }
};

struct HitList {
  /// Adds a hit of a search. `value` is its rank or its packed date, as the order wants.
  void zrsrwcid(ListPart part, std::int32_t document, const ResultOrder& order, std::int32_t value,
                std::span<const PositionRecord> found_at) {
    add(HitForm(part, order), document, value, found_at);
  }
  /// The same, for a hit of that form.
  void add(const HitForm& form, std::int32_t document, std::int32_t value,
           std::span<const PositionRecord> found_at);
  /// Whether hits of that form without positions wait, as `let_hits_wait` lets them; if so, room
  /// is made for `count` more of them, which `add_waiting` adds.
  bool makes_room_to_wait(const HitForm& form, std::size_t count) {
    if (!waits_ || !form.has_key) return false;
    if (ready_ - waiting_.size() < count || runs_.back().flags != form.flags)
      grow_waiting(form.flags, count);
    return true;
  }
  [[gnu::always_inline]] void add_waiting(const HitForm& form, std::int32_t document,
                                          std::int32_t value) {
    // Made whole in a register: halves stored apart and read back as one would stall every hit.
    const std::uint64_t whole = static_cast<std::uint32_t>(form.part.numbered(document)) |
                                std::uint64_t{form.key_of(value)} << key_shift;
    waiting_.push_back(std::bit_cast<Waiting>(whole));
  }
  /// Adds a document that a query names.
  void add_listed(std::size_t collection, std::int32_t document);

  /// Lets the hits without positions that an order will sort wait in a smaller form until they
  /// are read. A common word makes a hit of nearly every document, and a reader sees the best.
  /// `hits` then lacks them until `zrsrsort` takes the best and `finish_order` the others. No
  /// more than `expected` hits are looked for: fewer than a sort selects from are not worth it.
  void let_hits_wait(std::size_t expected);
  /// The hits, waiting or not.
  std::size_t size() const { return hits.size() + waiting_.size() - taken_.size(); }

  /// Orders the hits by key, the highest first and equal ones as they came, and keeps the best.
  /// When none is cut off, only the first `first_wanted` need be in place now: the others follow
  /// in the order they came, and `finish_order` puts them in theirs.
  void zrsrsort(std::size_t limit, std::size_t first_wanted = SIZE_MAX);
  /// Whether the hit at this place is the one that the whole order puts there.
  bool is_in_place(std::size_t place) const { return place < in_place_ && place < hits.size(); }
  void finish_order();

  std::vector<Hit> hits;
  std::vector<PositionRecord> positions;
  bool from_query = false;

 private:
  /// A hit that waits: its document with the member bits, and its key. Its flags are those of
  /// its run, a run for each part of the search.
  struct Waiting {
    std::int32_t document;
    std::uint32_t key;
  };
  static_assert(std::endian::native == std::endian::little, "a waiting hit is made as one number");
  static constexpr int key_shift = 32;
  struct Run {
    std::size_t first;
    std::uint32_t flags;
  };

  /// Seldom called, and kept out of the way of the hits that fit.
  [[gnu::cold]] void grow();
  [[gnu::cold]] void grow_waiting(std::uint32_t flags, std::size_t count = 1);
  /// Out of line, so that a hit that waits needs no more than a few registers.
  [[gnu::noinline]] void add_now(const HitForm& form, std::int32_t document, std::int32_t value,
                                 std::span<const PositionRecord> found_at);
  /// No part of a search has these.
  static constexpr std::uint32_t no_flags = ~std::uint32_t{0};

  /// Makes hits of those that wait and were not taken, in the order they came.
  [[gnu::noinline]] void stop_waiting();
  void take_best_waiting(std::size_t count);
  Hit hit_of(std::size_t place, std::uint32_t flags) const;
  std::uint32_t flags_of(std::size_t place) const;

  std::size_t in_place_ = SIZE_MAX;
  bool waits_ = false;
  /// A common word on a large collection makes a megabyte or more of hits that wait.
  std::vector<Waiting, HugePageAllocator<Waiting>> waiting_;
  /// How many may wait in memory that is ready to be written, short of the room reserved.
  std::size_t ready_ = 0;
  std::vector<Run> runs_;
  /// The places of those that wait and that `zrsrsort` has put in place, in order.
  std::vector<std::size_t> taken_;
};

inline HitForm::HitForm(ListPart list_part, const ResultOrder& order)
    : part(list_part),
      flags(static_cast<std::uint32_t>(part.collection << ZRHIT::collection_shift |
                                       (part.member & ZRHIT::index_bits) << ZRHIT::member_shift)),
      key(0),
      has_key(order.has_key()),
      ascending(order.ascending) {
  if (!has_key) return;
  flags |= ZRHIT::has_key_bit;
  key = static_cast<std::uint32_t>(ZRHIT::group_bits -
                                   ((order.grouped ? part.collection : 0) << ZRHIT::group_shift));
}

// Defined here so that it is inlined: a common word adds a hit for nearly every document.
inline void HitList::add(const HitForm& form, std::int32_t document, std::int32_t value,
                         std::span<const PositionRecord> found_at) {
  if (!waits_ || !form.has_key || !found_at.empty())
    return add_now(form, document, value, found_at);
  if (waiting_.size() == ready_ || runs_.back().flags != form.flags) grow_waiting(form.flags);
  add_waiting(form, document, value);
}

}  // namespace orvex
