/*
 * Takes the window system's options out of a program's arguments and turns them into values. Both
 * public functions set up a table of names, value counts and handlers that write to a local
 * result, and take_options walks the arguments once, calling the handlers of options that have
 * their values. Handlers run in the order of the arguments, so of a repeated option the last
 * complete one counts.
 */
#include "platform/toolkit/window_options.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <span>
#include <string_view>

namespace toolkit {
namespace {

using Values = std::span<const std::string>;

struct Option {
  std::array<std::string_view, 2> names;
  std::size_t value_count;
  std::function<void(Values)> take;
};

// An option that lacks its values is dropped with what there is of them.
void take_options(std::vector<std::string>& arguments, std::span<const Option> options) {
  std::vector<std::string> kept;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const auto option = std::ranges::find_if(options, [&](const Option& candidate) {
      return std::ranges::count(candidate.names, arguments[at]) > 0;
    });
    if (at == 0 || option == options.end()) {
      kept.push_back(arguments[at]);
      continue;
    }
    const auto rest = Values(arguments).subspan(at + 1);
    if (rest.size() >= option->value_count) option->take(rest);
    // Skips the values, and the loop's own step skips the option: in "prog -Wp 10 20 file", at
    // goes from 1 to 3 and then to 4, where file is kept. Values are not matched as options, so
    // "-WL -iconic" makes -iconic the label.
    at += option->value_count;
  }
  arguments = std::move(kept);
}

template <class Pair>
Pair pair_of(Values values) {
  // A value that does not begin with a number becomes 0, and the option still counts as given.
  return {std::atoi(values[0].c_str()), std::atoi(values[1].c_str())};
}

}  // namespace

WindowOptions take_window_options(std::vector<std::string>& arguments) {
  WindowOptions found;
  const Option options[] = {
      {{"-Wp", "-position"}, 2, [&](Values values) { found.position = pair_of<Point>(values); }},
      {{"-Ws", "-size"}, 2, [&](Values values) { found.size = pair_of<Size>(values); }},
      {{"-WP", "-icon_position"},
       2,
       [&](Values values) { found.icon_position = pair_of<Point>(values); }},
      {{"-WG", "-geometry"}, 1, [&](Values values) { found.geometry = values[0]; }},
      {{"-WI", "-icon_image"}, 1, [&](Values values) { found.icon_image = values[0]; }},
      {{"-WL", "-icon_label"}, 1, [&](Values values) { found.icon_label = values[0]; }},
      {{"-Wi", "-iconic"}, 0, [&](Values) { found.iconic = true; }},
      {{"+Wi", "+Wi"}, 0, [&](Values) { found.iconic = false; }},
  };
  take_options(arguments, options);
  return found;
}

std::optional<std::string> take_display_option(std::vector<std::string>& arguments) {
  std::optional<std::string> display;
  const Option options[] = {{{"-Wr", "-display"}, 1, [&](Values values) { display = values[0]; }}};
  take_options(arguments, options);
  return display;
}

}  // namespace toolkit
