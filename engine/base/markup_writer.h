// Fills a template's field reference with the field's value.
//
// A reference is  CSI field ; width ; longest ; - ; option ; - ; date options [  . With the
// intermediate byte "$" the value is written as query markup, the quotes, brackets and wildcards
// that a user typed becoming operators. Without it the value is copied into a column.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/tokens.h"

namespace orvex {

/// The character that, followed by "C", stands for CSI in a typed query.
extern char zrcsi_intro;

enum class ValueKind { copy = 0, quote = 1, quote_words = 2, date = 3 };

struct ValueRequest {
  static constexpr int comparison_option = 4;

  int field = 0;
  int option = 1;
  int date_options = 0;
  std::size_t length = 0;
  std::intptr_t extra = 0;  ///< These two are the caller's own.
  int flags = 0;
};

struct MarkupCaller : ZRERR {
  /// Gives a field's value, and may change how it is written.
  std::function<std::optional<std::string>(const ValueRequest&, ValueKind&)> provider;
};

/// Writes the value from `start` on into `out`, as if it were a buffer of `size` bytes. The bytes
/// written, a closing NUL counted; -1 for a bad reference.
int zrfuqf(MarkupCaller& caller, int flags, const ControlSequence& reference, std::size_t start,
           std::string& out, std::size_t size, std::intptr_t extra);

/// Installs and returns the characters that have roles, by their places: phrase (two), group open
/// and close, truncation, wildcard, hyphen, literal on and off, quote; or, and, not; less, greater,
/// equal; span; zone. Nothing gives the default ten.
std::string zrfuqspc(std::optional<std::string_view> quote_set);
inline void zrfuqini() { zrfuqspc(std::nullopt); }

}  // namespace orvex
