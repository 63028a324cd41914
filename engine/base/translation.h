// Translation between the engine's internal character set, ISO 6937, and six external ones.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/context.h"

namespace orvex {

enum class CharacterSet : char {
  ascii = 'a',
  pc = 'd',
  latin1 = 'i',
  ebcdic = 'm',
  windows = 'n',
  multinational = 'v',
};

/// One direction of a translation.
struct TranslationTable {
  static constexpr std::uint8_t no_equivalent = 0;
  static constexpr std::uint8_t starts_pair = 255;

  struct Pair {
    std::string from;
    std::string to;
  };
  /// The longest pair that `text` begins with, or null.
  const Pair* match(std::string_view text) const;

  std::array<std::uint8_t, 256> map{};
  std::vector<Pair> pairs;  ///< In the order of their first bytes.
  /// Where the pairs that begin with each byte start.
  std::array<std::uint16_t, 256> first_pair{};
};

struct ZRTRDESC {
  CharacterSet code = CharacterSet::ascii;
  const TranslationTable* outward = nullptr;  ///< Direction 1: internal to external.
  const TranslationTable* inward = nullptr;   ///< Direction 0.
};

/// Looks up the tables of the descriptor's code letter. Releasing them has nothing to do.
int zrtrlk(ZRAPIH* api, ZRTRDESC& descriptor);
inline int zrtrun(ZRAPIH*, ZRTRDESC&) { return 0; }

enum class Translate : std::uint8_t {
  inward = 0,
  outward = 0x01,
  escapes = 0x02,  ///< Write bytes without an equivalent as \F0xhh, and read those back.
};
AVERIN_FLAG_BITS(Translate);

inline constexpr std::size_t unlimited_room = std::string::npos;

/// Translates into `out` as if it were a buffer of `room` bytes, one of them for the NUL. The
/// length, or -1 with what fitted in `out`. Bytes without an equivalent are dropped.
int zrnttr(ZRAPIH* api, std::string_view source, std::string& out, std::size_t room,
           Flags<Translate> how, CharacterSet set);

}  // namespace orvex
