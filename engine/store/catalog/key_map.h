// Which records may have a look-up key. The hash in the index entries is too weak to tell: names
// that differ only in their digits share a few hundred values.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "engine/store/catalog/record.h"

namespace orvex {

/// It gives candidates only, so a record that has gone or changed its key may stay in it.
class KeyMap {
 public:
  void add(std::string_view key, RecordId id) { keyed_.emplace(digest(key), id); }
  /// For a record that cannot be read, and so might have any key of its entry's hash.
  void add_unreadable(std::uint16_t key_hash, RecordId id) { unreadable_.emplace(key_hash, id); }

  /// The lowest candidate above `after`.
  std::optional<RecordId> next(std::string_view key, std::uint16_t key_hash, RecordId after) const {
    const auto keyed = next_in(keyed_, digest(key), after);
    const auto unreadable = next_in(unreadable_, key_hash, after);
    return keyed && (!unreadable || *keyed < *unreadable) ? keyed : unreadable;
  }

  /// Every record up to this id has been added.
  RecordId complete_to = 0;

 private:
  using Pairs = std::set<std::pair<std::size_t, RecordId>>;

  static std::size_t digest(std::string_view key) { return std::hash<std::string_view>{}(key); }
  static std::optional<RecordId> next_in(const Pairs& pairs, std::size_t hash, RecordId after) {
    const auto found = pairs.upper_bound({hash, after});
    return found != pairs.end() && found->first == hash ? std::optional(found->second)
                                                        : std::nullopt;
  }

  Pairs keyed_;
  Pairs unreadable_;
};

}  // namespace orvex
