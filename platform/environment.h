// Environment variables, and the name of this machine.
#pragma once

#include <sys/utsname.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace platform {

/// Nothing when the variable is not set; an empty value is a value.
inline std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

inline std::string host_name() {
  utsname system{};
  ::uname(&system);
  return system.nodename;
}

}  // namespace platform
