// The character, paragraph and table properties of Word for Windows, as far as they reach the text
// or its markup, and the exceptions by which a file changes them. Lengths are in twips.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/base/context.h"

namespace orvex::word {

enum class Version { one, two };

/// Character properties.
struct CHP {
  bool bold = false;
  bool italic = false;
  bool struck_through = false;
  bool hidden = false;
  bool underlined = false;
  bool sets_underline = false;  ///< In a delta: `underlined` replaces the style's.
};

enum class Justification : std::uint8_t { left = 0, centred = 1, justified = 3 };

/// Paragraph properties.
struct PAP {
  std::uint8_t style = 0;
  Justification justification = Justification::left;
  int right_indent = 0;
  int left_indent = 0;
  int first_line_indent = 0;
  bool has_space_before = false;
  bool has_space_after = false;
  bool in_table = false;
  bool ends_row = false;
  std::map<int, std::uint8_t> tabs;  ///< Each stop's descriptor, by its position.
};

/// The properties of a table row.
struct TAP {
  enum class Merge { none = 0, first = 1, into_previous = 2 };

  int gap = 0;                     ///< Half the space between cells.
  std::vector<int> boundaries{0};  ///< One more than there are cells.
  std::vector<Merge> merges;
};

/// Applies a paragraph exception: a style code, six bytes, then a list of codes with operands.
void ApplyPAPX(PAP& paragraph, TAP& row, ByteView exception);

/// Expands a character exception, which is the leading bytes of the properties, into a delta.
CHP character_delta(ByteView exception, Version version);
/// A delta inverts the target's attributes, except for the underline, which it may replace.
CHP MergeCHP(CHP target, const CHP& delta);

/// Gives a paragraph the margins and tab stops of a cell. The right indent counts from
/// `right_edge`.
void BuildTable(PAP& paragraph, const TAP& row, std::size_t cell, int right_edge);

}  // namespace orvex::word
