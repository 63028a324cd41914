/*
 * Splits a key at its last colon into file and item, then scans that file in one HELPPATH
 * directory after another; a file that is missing or lacks the item only moves the search on.
 */
#include "platform/toolkit/help_texts.h"

#include <sstream>

#include "platform/environment.h"
#include "platform/files.h"

namespace toolkit {
namespace {

bool names_item(const std::string& heading, std::string_view item) {
  std::istringstream names(heading.substr(1));
  for (std::string name; names >> name;) {
    if (name == item) return true;
  }
  return false;
}

std::optional<std::string> text_of_item(const std::string& contents, std::string_view item) {
  std::istringstream lines(contents);
  std::optional<std::string> text;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(':')) {
      // The next heading ends the text, so a heading directly followed by another yields an empty
      // text rather than no result.
      if (text) break;
      if (names_item(line, item)) text.emplace();
    } else if (text && !line.starts_with('#')) {
      *text += line + '\n';
    }
  }
  // If only newlines were collected, npos + 1 wraps to 0 and the whole text is erased.
  if (text) text->erase(text->find_last_not_of('\n') + 1);
  return text;
}

}  // namespace

std::optional<std::string> find_help_text(std::string_view key) {
  const auto colon = key.rfind(':');
  if (colon == key.npos) return std::nullopt;
  const auto file_name = std::string(key.substr(0, colon)) + ".info";

  std::istringstream directories(platform::environment("HELPPATH").value_or(""));
  for (std::string directory; std::getline(directories, directory, ':');) {
    const auto contents = platform::read_file(directory + "/" + file_name);
    if (!contents) continue;
    if (auto text = text_of_item(*contents, key.substr(colon + 1))) return text;
  }
  return std::nullopt;
}

}  // namespace toolkit
