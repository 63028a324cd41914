// The markup that shows a change of properties.
#pragma once

#include <string>

#include "engine/index/filters/layout_options.h"
#include "engine/index/filters/word/properties.h"

namespace orvex::word {

/// Each call gives the bytes to write, which may be none.
class Markup {
 public:
  explicit Markup(const LayoutOptions& options);

  /// In twips: what a table cell's right indent counts from.
  int right_edge() const { return right_margin_ + twips_per_column_; }

  /// Margins, justification and tab stops; with no previous paragraph, all but the stops.
  std::string TranslatePAP(const PAP* previous, const PAP& paragraph) const;
  static std::string TranslateCHP(const CHP& previous, const CHP& character);

  std::string BeginParagraph(const PAP& paragraph) const;
  /// Follows a paragraph's first character when its first line hangs out to the left.
  std::string after_first_character(const PAP& paragraph) const;
  static std::string EndParagraph(const PAP& paragraph);

 private:
  int column_of(int twips) const { return (twips - left_offset_) / twips_per_column_; }
  int right_column(const PAP& paragraph) const;
  std::string TranslateTabs(const PAP& paragraph) const;

  bool marks_breaks_;
  int twips_per_column_;
  int left_offset_;
  int right_margin_;
};

}  // namespace orvex::word
