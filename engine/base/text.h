// Texts in memory: character tests that ignore the locale, numbers, tokens and comparisons.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/context.h"

namespace orvex {

inline constexpr char escape = '\x1B';
/// The one-byte form of ESC "[", which introduces the engine's markup.
inline constexpr std::uint8_t csi = 0x9B;

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_letter(int c) { return is_upper(c) || is_lower(c); }
constexpr int to_lower(int c) { return is_upper(c) ? c - 'A' + 'a' : c; }
constexpr int to_upper(int c) { return is_lower(c) ? c - 'a' + 'A' : c; }

/// In the internal character set an accent is a byte of its own, before its letter.
constexpr bool is_diacritic(int c) { return c >= 0xC0 && c <= 0xCF; }

constexpr std::optional<int> hex_digit(int c) {
  if (is_digit(c)) return c - '0';
  if (to_lower(c) >= 'a' && to_lower(c) <= 'f') return to_lower(c) - 'a' + 10;
  return std::nullopt;
}

constexpr bool is_one_of(int c, std::string_view set) {
  return c >= 0 && set.find(static_cast<char>(c)) != std::string_view::npos;
}

/// Removes `prefix` from the text if it stands there.
template <typename Prefix>
constexpr bool take_prefix(std::string_view& text, Prefix prefix) {
  if (!text.starts_with(prefix)) return false;
  if constexpr (std::is_same_v<Prefix, char>) {
    text.remove_prefix(1);
  } else {
    text.remove_prefix(std::string_view(prefix).size());
  }
  return true;
}

/// By the low four bits of a byte from 0xE0 up: bit 0 marks a letter whose lower case has 0x10 set.
inline constexpr std::array<std::uint8_t, 32> zrfisal{0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1};

/// Scans a number after blanks, passing over `separators` among its digits. The characters
/// consumed. A number too large for 32 bits gives the largest.
std::size_t zrufscnl(std::string_view text, std::string_view separators, std::int32_t& value);
inline std::size_t zrusscnl(std::string_view text, std::string_view separators,
                            std::int32_t& value) {
  return zrufscnl(text, separators, value);
}

/// Takes the digits that a text begins with; nothing when there are none.
std::optional<std::int32_t> take_decimal(std::string_view& text);

/// Takes the first token, which may be in quotes. The characters consumed; 0 when there is none.
std::size_t zrugtokn(std::string_view text, std::string& token, std::string_view separators);

/// Compare unsigned bytes: the difference of the first that differ.
int zruscmp(std::string_view a, std::string_view b);
inline int zruncmp(std::string_view a, std::string_view b, std::size_t n) {
  return zruscmp(a.substr(0, n), b.substr(0, n));
}
/// The bytes of `a` that are left from the first difference on.
std::size_t zrumcmp(ByteView a, ByteView b);

/// Where `part` first occurs in the text, or -1.
int zrusstr(std::string_view text, std::string_view part);

/// Copy to the front of a buffer and return the rest of it: a text with a NUL that the next copy
/// overwrites, or a block. What does not fit is cut.
ByteSpan zrucstr(ByteSpan destination, std::string_view text);
ByteSpan zrucblk(ByteSpan destination, ByteView block);

/// A user's login name.
std::optional<std::string> zrugfoog(uid_t user);

}  // namespace orvex
