// Sort keys: how a word and its zone make the bytes by which an index is ordered.
//
//   zone first   zone byte, word                 the words of a zone lie together
//   zone last    word, 0x01, zone byte(s)        the zones of a word lie together
//
// The vocabulary B-tree needs the second form. A dictionary stores that form without the 0x01.
#pragma once

#include <string>
#include <string_view>

#include "engine/base/integers.h"
#include "engine/store/occurrence.h"

namespace orvex {

struct Term {
  std::string_view word;
  Zone zone = 0;
};

class KeyForm {
 public:
  /// Catalog, dictionary and B-tree headers all use these two bits.
  static constexpr std::uint8_t zone_last_bit = 0x40;
  static constexpr std::uint8_t wide_zones_bit = 0x80;
  static constexpr char separator = '\x01';
  /// No key of a word begins with this byte.
  static constexpr char end_mark = '\xFF';

  constexpr KeyForm() = default;
  constexpr explicit KeyForm(unsigned flags) : bits_(flags & (zone_last_bit | wide_zones_bit)) {}

  constexpr std::uint8_t bits() const { return bits_; }
  constexpr bool zone_last() const { return bits_ & zone_last_bit; }
  constexpr bool wide_zones() const { return bits_ & wide_zones_bit; }
  constexpr Zone highest_zone() const {
    return wide_zones() ? zones::highest_wide : zones::highest_narrow;
  }
  constexpr std::size_t zone_bytes() const { return zone_last() && wide_zones() ? 2 : 1; }

  /// The bytes of a zone in a key.
  std::string zone_text(Zone zone) const {
    const ZoneCode code = zruztc(zone);
    return std::string(text_of(ByteView(code).last(zone_bytes())));
  }

  /// Appends the key of a word, its zone given by `zone_text`.
  void append_key(std::string& key, std::string_view word, std::string_view zone) const {
    if (zone_last()) {
      key.append(word).append(1, separator).append(zone);
    } else {
      key.append(zone).append(word);
    }
  }
  std::string key_of(Term term) const {
    std::string key;
    append_key(key, term.word, zone_text(term.zone));
    return key;
  }

  /// The bytes that a key has besides its word.
  constexpr std::size_t key_overhead() const { return zone_bytes() + (zone_last() ? 1 : 0); }

  /// Take apart a key, or a term as a dictionary stores it. It must be long enough for its zone.
  Term term_of_key(std::string_view key) const { return split(key, key_overhead()); }
  Term term_of_stored(std::string_view stored) const { return split(stored, zone_bytes()); }

  friend constexpr bool operator==(KeyForm, KeyForm) = default;

 private:
  Term split(std::string_view text, std::size_t overhead) const {
    const ByteView bytes = bytes_of(text);
    if (!zone_last()) return {text.substr(1), bytes.front()};
    const Zone zone = wide_zones() ? zructz({bytes[bytes.size() - 2], bytes.back()}) : bytes.back();
    return {text.substr(0, text.size() - overhead), zone};
  }

  std::uint8_t bits_ = 0;
};

}  // namespace orvex
