/*
 * Turns paragraph and character properties into control sequences, line ends and blanks. The
 * constructor fixes the width of a column, the left offset and the right margin in twips, and the
 * other methods only read them. TranslatePAP and TranslateCHP write what differs from the
 * properties passed as previous, so these must be the ones last written. At a new paragraph the
 * caller ends the old one, writes both differences, calls BeginParagraph, and calls
 * after_first_character once the first character is converted.
 */
#include "engine/index/filters/word/markup.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/index/filters/word/styles.h"

namespace orvex::word {
namespace {

constexpr int twips_per_inch = 1440;
constexpr int default_tab_interval = 720;
constexpr int widest_left_offset = 79;
constexpr int widest_line = 255;
constexpr int default_right_margin = 80;

// A value out of range is replaced, not clipped: a right margin of 300 becomes 80, not 255.
int within(int value, int least, int most, int otherwise) {
  return value >= least && value <= most ? value : otherwise;
}

std::string sequence(std::string_view body) { return static_cast<char>(csi) + std::string(body); }

// A number that is not above 0 is left out.
std::string digits(int number) { return number > 0 ? std::to_string(number) : ""; }

void add_parameter(std::string& list, std::string_view parameter) {
  list.append(list.empty() ? "" : ";") += parameter;
}

}  // namespace

// A pitch of 10 gives 144 twips a column, and a right margin of 80 is then 11520 twips. The limits
// on the pitch keep twips_per_column_ at 1 or more, as it is divided by later; it must be declared
// ahead of the two members computed from it.
Markup::Markup(const LayoutOptions& options)
    : marks_breaks_(options.marks_breaks),
      twips_per_column_(twips_per_inch /
                        within(options.pitch, 1, twips_per_inch, LayoutOptions{}.pitch)),
      left_offset_(twips_per_column_ * within(options.left_offset, 1, widest_left_offset, 1)),
      right_margin_(twips_per_column_ *
                    within(options.right_margin, 2, widest_line, default_right_margin)) {}

int Markup::right_column(const PAP& paragraph) const {
  // A negative indent does not widen the line. At 144 twips a column, 11520 less an indent of 1440
  // gives column 70.
  return (right_margin_ - std::max(paragraph.right_indent, 0)) / twips_per_column_;
}

// The paragraph's own stops, then the default ones up to its right margin.
std::string Markup::TranslateTabs(const PAP& paragraph) const {
  std::string stops;
  for (const auto& [position, descriptor] : paragraph.tabs) {
    if (position > left_offset_) add_parameter(stops, digits(column_of(position)));
  }
  // The paragraph has stops, but none lies right of the left offset; no defaults are put in their
  // place.
  if (!paragraph.tabs.empty() && stops.empty()) return "";
  // An interval of 0, as 720 / 1440 would give, would keep the loop below from ending.
  const int interval = std::max(default_tab_interval / twips_per_column_, 1);
  const int last = paragraph.tabs.empty() ? 0 : paragraph.tabs.rbegin()->first / twips_per_column_;
  // At 144 twips a column and a left offset of one column, a last stop at 1800 twips is column 12,
  // so default stops follow at 14, 19, 24 and so on.
  const int first = (last / interval + 1) * interval - left_offset_ / twips_per_column_;
  for (int column = first; column < right_column(paragraph); column += interval) {
    if (column > 0) add_parameter(stops, digits(column));
  }
  return stops.empty() ? "" : sequence(stops + " N");
}

std::string Markup::TranslatePAP(const PAP* previous, const PAP& paragraph) const {
  const int right = std::max(right_column(paragraph), 1);
  const int left = std::max(column_of(paragraph.left_indent), 1);
  std::string markup;
  if (!previous || previous->right_indent != paragraph.right_indent) {
    markup += sequence(digits(right) + "$A");
  }
  // With a hanging first line the left margin is left to BeginParagraph and after_first_character.
  if ((!previous || previous->left_indent != paragraph.left_indent) &&
      paragraph.first_line_indent >= 0) {
    markup += sequence(digits(left) + "$@");
  }
  const Justification before = previous ? previous->justification : Justification::left;
  const Justification now = paragraph.justification;
  if (now != before) {
    if (now == Justification::justified) markup += sequence("2 F");
    if (before == Justification::justified) markup += sequence("0 F");
    // With left at 11 and right at 71 this writes 6:30#y.
    if (now == Justification::centred) markup += sequence("6:" + digits((right - left) / 2) + "#y");
    if (before == Justification::centred) markup += sequence("0#y");
  }
  return previous && previous->tabs != paragraph.tabs ? markup + TranslateTabs(paragraph) : markup;
}

std::string Markup::TranslateCHP(const CHP& previous, const CHP& character) {
  constexpr std::pair<bool CHP::*, int> renditions[] = {
      {&CHP::bold, 1}, {&CHP::italic, 3}, {&CHP::struck_through, 9}, {&CHP::underlined, 4}};
  // Bold switched on and italic switched off together give 1;23m.
  constexpr int switched_off = 20;
  std::string changes;
  for (const auto& [attribute, number] : renditions) {
    if (previous.*attribute == character.*attribute) continue;
    add_parameter(changes, digits(character.*attribute ? number : number + switched_off));
  }
  return changes.empty() ? "" : sequence(changes + "m");
}

std::string Markup::BeginParagraph(const PAP& paragraph) const {
  std::string markup = marks_breaks_ && paragraph.style == first_heading_style ? "\n.BRK\n" : "";
  if (paragraph.has_space_before) markup += static_cast<char>(next_line);
  const int indent = paragraph.first_line_indent;
  // An indent of 720 twips at 144 a column becomes five blanks.
  if (indent >= 0) return markup.append(std::min(indent / twips_per_column_, widest_line), ' ');
  // The first line hangs, so the left margin moves to where that line starts;
  // after_first_character then sets it for the lines below.
  return markup + sequence(digits(std::max(column_of(indent + paragraph.left_indent), 1)) + "$@");
}

std::string Markup::after_first_character(const PAP& paragraph) const {
  if (paragraph.first_line_indent >= 0) return "";
  return sequence(digits(column_of(paragraph.left_indent)) + "$@");
}

std::string Markup::EndParagraph(const PAP& paragraph) {
  return std::string(paragraph.has_space_after ? 1 : 0, static_cast<char>(next_line));
}

}  // namespace orvex::word
