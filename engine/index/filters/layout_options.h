// The options that the two word-processor filters share.
#pragma once

#include <optional>

#include "engine/index/filter_table.h"

namespace orvex {

/// Ends a line or a paragraph in what these filters deliver.
inline constexpr std::uint8_t next_line = 0x85;

struct LayoutOptions {
  /// Nothing for an unknown letter, or for a number that is missing or not above 0.
  static std::optional<LayoutOptions> parse(const FilterCall& call);

  bool marks_breaks = false;   ///< /b
  bool skips_summary = false;  ///< /s
  int left_offset = 1;         ///< /l=n, in columns
  int pitch = 10;              ///< /p=n, in characters per inch
  int right_margin = 0;        ///< /r=n; 0 when not given
};

}  // namespace orvex
