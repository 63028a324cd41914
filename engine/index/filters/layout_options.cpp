/*
 * Splits a filter's text at each "/" and reads the parts after the first as options, each into its
 * own setting. One bad part makes the whole result empty, so a half-filled set never gets out.
 */
#include "engine/index/filters/layout_options.h"

#include <algorithm>
#include <limits>

#include "engine/base/text.h"
#include "platform/text.h"

namespace orvex {
namespace {

bool parse_number(std::string_view text, int& setting) {
  std::int32_t number = 0;
  if (take_prefix(text, '=')) zrusscnl(text, "", number);
  // Without "=" the number stays 0 and the option is refused; 70000 is accepted but stored as
  // 65535.
  setting = std::min<int>(number, std::numeric_limits<std::uint16_t>::max());
  return number > 0;
}

bool parse_option(std::string_view text, LayoutOptions& options) {
  const int letter = text.empty() ? 0 : to_lower(text.front());
  // Only the first letter counts for the options without a number.
  if (letter == 'b') return options.marks_breaks = true;
  if (letter == 's') return options.skips_summary = true;
  if (letter == 'l') return parse_number(text.substr(1), options.left_offset);
  if (letter == 'p') return parse_number(text.substr(1), options.pitch);
  return letter == 'r' && parse_number(text.substr(1), options.right_margin);
}

}  // namespace

std::optional<LayoutOptions> LayoutOptions::parse(const FilterCall& call) {
  LayoutOptions options;
  const auto parts = platform::split(call.own_text(), '/');
  const bool known = std::all_of(parts.begin() + 1, parts.end(), [&](std::string_view part) {
    return parse_option(part, options);
  });
  return known ? std::optional(options) : std::nullopt;
}

}  // namespace orvex
