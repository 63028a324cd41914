// How the code that knows no windows tells the user what it is doing.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/text.h"
#include "platform/translate.h"

namespace viewer {

struct Progress {
  /// Gets each message, translated.
  std::function<void(const std::string&)> show = [](const std::string&) {};

  /// With values, the text is a printf format.
  template <typename... Values>
  void say(const char* text, Values... values) const {
    if constexpr (sizeof...(values) == 0) {
      show(platform::translate(text));
    } else {
      show(platform::formatted(platform::translate(text), values...));
    }
  }

  /// Says why there is no result.
  template <typename... Values>
  std::nullopt_t fail(const char* text, Values... values) const {
    say(text, values...);
    return std::nullopt;
  }
};

}  // namespace viewer
