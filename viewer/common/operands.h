// File names on the command lines of other programs.
#pragma once

#include <string>

namespace viewer {

/// The path in a form that no command takes for an option.
inline std::string as_operand(const std::string& path) {
  return path.starts_with('-') ? "./" + path : path;
}

}  // namespace viewer
