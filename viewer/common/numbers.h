// Page numbers as users type them.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace viewer {

/// The number that the text begins with; 0, which is no page, when there is none.
inline int page_number_in(const std::string& typed) {
  constexpr int decimal = 10;
  return static_cast<int>(
      std::clamp<long>(std::strtol(typed.c_str(), nullptr, decimal), 0, INT_MAX));
}

}  // namespace viewer
