// The cutting of text that the mailer's file formats have in common.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace mailer {

inline constexpr std::string_view blanks = " \t";

/// The text after its leading blanks and tabs.
inline std::string_view strip_sp(std::string_view text) {
  return text.substr(std::min(text.find_first_not_of(blanks), text.size()));
}

/// The parts between any of the separators, without the empty ones.
inline std::vector<std::string> parts_of(std::string_view text, std::string_view separators) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    const auto end = std::min(text.find_first_of(separators), text.size());
    if (end > 0) parts.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return parts;
}

}  // namespace mailer
