// A Word for Windows style sheet:
//
//   the number of standard styles (2)
//   three tables, of names, character exceptions and paragraph exceptions:
//       its size with this word (2), then for each style a length (255: none) and that many bytes
//   a count (2), then for each style its next and its base style
//
// In each table the standard styles, with the codes from 222 up, come before those from 0 up.
#pragma once

#include <array>
#include <optional>

#include "engine/index/filters/word/properties.h"

namespace orvex::word {

struct Style {
  PAP paragraph;
  CHP character;
};

/// The heading that the option /b puts a break before.
inline constexpr std::uint8_t first_heading_style = 254;

using Styles = std::array<Style, 256>;

/// Every style, resolved; a code that names none gives the normal style. Nothing when the sheet's
/// sizes do not add up.
std::optional<Styles> ReadStyles(ByteView sheet, Version version);

}  // namespace orvex::word
