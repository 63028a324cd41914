// Environment variables.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace platform {

/// Nothing when the variable is not set; an empty value is a value.
inline std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace platform
