// Command lines: the search GUI's own, and those of the viewers that it starts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace gui {

using Arguments = std::vector<std::string>;

struct Options {
  std::string server;
  bool debug = false;

  /// From the program's name and arguments. Nothing when "-server" names no host.
  static std::optional<Options> parse(const Arguments& arguments);
};

/// What of the GUI's arguments, already free of its name and the window options, a viewer gets too.
Arguments forker_setup(const Arguments& arguments);

/// A user's command, up to "$FILE" and split at white space, and then the file.
Arguments make_argv_list(const std::string& command, const std::string& file);

}  // namespace gui
