// What lets a program's handler destroy the very object that called it.
#pragma once

#include <functional>
#include <utility>

class Fl_Widget;

namespace toolkit::native {

/// Calls a copy, since the handler may replace or destroy the original. No handler gives
/// `Result()`.
template <class Result, class... Parameters, class... Arguments>
Result call(std::function<Result(Parameters...)> handler, const Arguments&... arguments) {
  return handler ? handler(arguments...) : Result();
}

/// Hides the widget and takes it from its parent; it is deleted by `delete_retired_widgets`.
void retire(Fl_Widget* widget);

/// Only for a moment at which no widget is handling an event.
void delete_retired_widgets();

}  // namespace toolkit::native
