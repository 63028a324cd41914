// What went wrong, as the user is told it.
#pragma once

#include <cstring>
#include <optional>
#include <string>

namespace mailer {

struct Problem {
  std::string text;
  std::optional<std::string> detail;
  std::optional<int> system_error;

  std::string message() const {
    std::string message = text;
    if (detail || system_error) message += "\n\n" + detail.value_or("");
    if (system_error) message += (detail ? ": " : "") + std::string(std::strerror(*system_error));
    return message + "\n";
  }
};

}  // namespace mailer
