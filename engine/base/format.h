// The engine's formatted output. Formats come from the message catalog, so arguments carry their
// type, and one that is missing or of the wrong type prints as "(NULL)".
//
//   %s text     %S text with unprintable bytes escaped     %w call site     %x hexadecimal
//   %d, %ld, %h, %c, %P and any other letter: decimal, or hexadecimal when an "x" follows
//   %Fn, %Fs, %Fw the context's error, sub-error and site   %Fe errno
//
// Flags and widths are accepted and ignored.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "engine/base/context.h"

namespace orvex {

struct FormatArgument {
  template <typename Number>
  requires std::integral<Number> || std::is_enum_v<Number> FormatArgument(Number number)
      : value(static_cast<std::int32_t>(number)) {}
  FormatArgument(const char* text) {
    if (text) value = std::string_view(text);
  }
  FormatArgument(std::string_view text) : value(text) {}
  FormatArgument(const std::string& text) : value(text) {}
  FormatArgument(Site site) : value(site) {}

  std::variant<std::monostate, std::int32_t, std::string_view, Site> value;
};
using FormatArguments = std::span<const FormatArgument>;

/// The whole text. `state` answers the %F conversions.
std::string format_with(const ZRERR* state, std::string_view format, FormatArguments arguments);

template <typename... Arguments>
std::string formatted(const ZRERR* state, std::string_view format, const Arguments&... arguments) {
  return format_with(state, format, std::initializer_list<FormatArgument>{arguments...});
}

/// Formats into `out` as if it were a buffer of `size` bytes, one of them for the NUL.
int zrvsprnt(ZRAPIH* api, std::string& out, std::size_t size, std::string_view format,
             FormatArguments arguments);

template <typename... Arguments>
int zrusprnt(ZRAPIH* api, std::string& out, std::size_t size, std::string_view format,
             const Arguments&... arguments) {
  return zrvsprnt(api, out, size, format, std::initializer_list<FormatArgument>{arguments...});
}

/// Print at most 255 characters and leave errno alone.
int print_with(ZRAPIH* api, std::FILE* stream, std::string_view format, FormatArguments arguments);

template <typename... Arguments>
int zrufprnf(ZRAPIH* api, std::FILE* stream, std::string_view format,
             const Arguments&... arguments) {
  return print_with(api, stream, format, std::initializer_list<FormatArgument>{arguments...});
}

template <typename... Arguments>
int zruprntf(std::FILE* stream, std::string_view format, const Arguments&... arguments) {
  return zrufprnf(zrgapih, stream, format, arguments...);
}

/// Writes a text as it is; its length.
int zruputs(std::string_view text, std::FILE* stream);

/// A call site as %w prints it.
std::string zrgwho(Site who);

enum class Padding { none, blanks_after, blanks_before, zeros };

/// A decimal number. A width other than 0 keeps only that many of its last digits.
std::string zrfmtl(std::int32_t value, Padding padding = Padding::none, std::size_t width = 0);
inline std::string zrffmtl(std::int32_t value, Padding padding = Padding::none,
                           std::size_t width = 0) {
  return zrfmtl(value, padding, width);
}

/// Two lower-case hexadecimal digits.
std::string hex_byte(std::uint8_t byte);

/// Formatted output needs nothing set up in a context.
inline ZRAPIH* zrcxuprn(ZRAPIH* api) { return api; }

}  // namespace orvex
