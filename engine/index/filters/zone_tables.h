// What the filter "ckv" knows of a collection, from two files under $AVERINHOME.
//
// text/literal has one term on each line. text/fullmapfile has comments after "#", and lines of
//
//   [dataset:]full name:collection:field label:zone number:pattern
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pattern.h"

namespace orvex {

struct ZonePattern {
  platform::Pattern pattern;
  int number;
};

struct ZoneTables {
  /// Nothing when AVERINHOME is not set. The collection is $CNAME, else the one that the document
  /// lies in. The options are the filter's letters: s no synopsis, j Japanese, d diagnostics.
  static std::optional<ZoneTables> load(const std::string& document, std::string_view options);

  /// Prints to the standard error when diagnostics are on.
  [[gnu::format(printf, 2, 3)]] void log(const char* format, ...) const;

  bool writes_synopsis = true;
  bool verbose = false;
  std::vector<std::string> literals;
  std::vector<ZonePattern> zones;
};

}  // namespace orvex
