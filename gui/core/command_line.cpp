/*
 * Reads, filters and builds command lines as plain lists of strings, without running anything.
 */
#include "gui/core/command_line.h"

#include <iterator>
#include <sstream>

namespace gui {

std::optional<Options> Options::parse(const Arguments& arguments) {
  Options options;
  // The scan starts after the program's name. A later "-server" replaces an earlier one, until
  // "-debug" stops the scan.
  for (std::size_t i = 1; i < arguments.size() && !options.debug; ++i) {
    options.debug = arguments[i] == "-debug";
    if (arguments[i] != "-server") continue;
    if (i + 1 == arguments.size() || arguments[i + 1].empty()) return std::nullopt;
    options.server = arguments[i + 1];
  }
  return options;
}

Arguments forker_setup(const Arguments& arguments) {
  Arguments forwarded;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "-syncpid") {
      // The option's value goes with it; if there is none, the extra step just ends the loop.
      ++i;
    } else if (arguments[i] != "-debug" && arguments[i] != "-norwick") {
      forwarded.push_back(arguments[i]);
    }
  }
  return forwarded;
}

Arguments make_argv_list(const std::string& command, const std::string& file) {
  const auto mark = command.find("$FILE");
  // With the mark kept, what the user has put right before it stays part of the file's argument.
  std::istringstream words(mark == std::string::npos ? command + " $"
                                                     : command.substr(0, mark + 1));
  Arguments arguments(std::istream_iterator<std::string>(words), {});
  // The last word ends in "$", from the mark or added above, so there is something to remove.
  // "--file=$" becomes "--file=/a b", and the file's own spaces are not split.
  arguments.back().pop_back();
  arguments.back() += file;
  return arguments;
}

}  // namespace gui
