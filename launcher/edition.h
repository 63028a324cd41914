// The launcher's two modes, and the file that remembers which of them a user has seen.
#pragma once

#include <string>
#include <vector>

namespace launcher {

struct Edition {
  const char* framelabel;  ///< The window's title.
  const char* help_file;   ///< This and the next are in "lib".
  const char* about_file;
  const char* icon_image;  ///< This and the next are in "lib/images".
  const char* search_image;
  bool has_call_tracker;
};

inline constexpr char call_tracker_program[] = "qct.svr4";

bool is_executable(const std::string& path);

/// Suite mode needs "-norwick" as the very first argument, and the call tracker installed.
const Edition& choose_edition(const std::vector<std::string>& arguments);

/// True unless ~/.averinrc says that this edition has been started before; it will from now on.
bool note_first_start(const Edition& edition);

}  // namespace launcher
