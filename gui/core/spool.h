// Text on its way into a window passes through a file in /tmp that is named after this process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gui {

/// "/tmp/NAME.<pid>"
std::string process_file(const char* name);

/// Writes the text to a new file at `path`, reads it back and removes the file. Whatever was
/// planted there is not followed. Nothing, with errno set, on failure.
std::optional<std::string> spooled(const std::string& path, std::string_view text);

}  // namespace gui
