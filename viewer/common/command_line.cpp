/*
 * Reads options as pairs of a word and its value, then fills in what is missing: the name from the
 * path, the collection from a fixed text and the kind from the type or the file name.
 */
#include "viewer/common/command_line.h"

#include <map>

#include "platform/text.h"
#include "platform/translate.h"

namespace viewer {
namespace {

using enum DocumentKind;
using KindWord = std::pair<std::string_view, DocumentKind>;

constexpr KindWord type_words[] = {{"postscript", postscript},
                                   {"ascii", text},
                                   {"text", text},
                                   {"gif", picture},
                                   {"picture", picture}};

// Sought anywhere in the name, in this order.
constexpr KindWord name_parts[] = {{".gif", picture},           {".GIF", picture},
                                   {".postscript", postscript}, {".POSTSCRIPT", postscript},
                                   {".ps", postscript},         {".PostScript", postscript}};

constexpr std::string_view option_letters = "cfnt";

// An unknown or empty type falls through to the file name, and a name without a known part means
// text.
DocumentKind kind_of(std::string_view type, std::string_view path) {
  for (const auto& [word, kind] : type_words) {
    if (platform::compare_ignoring_case(word, type) == 0) return kind;
  }
  for (const auto& [part, kind] : name_parts) {
    if (path.find(part) != std::string_view::npos) return kind;
  }
  return text;
}

// An option is known by its first letter alone.
std::map<char, std::string> options_in(std::span<const std::string> arguments) {
  std::map<char, std::string> options;
  // Stops one short of the end, so an option without a value is ignored.
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    const auto& word = arguments[i];
    // For a lone "-", `word[1]` is the terminating null, which is no option letter.
    if (!word.starts_with('-') || option_letters.find(word[1]) == std::string_view::npos) continue;
    // The value is stepped over even when empty, and an empty one leaves an earlier value in
    // place.
    if (const auto& value = arguments[++i]; !value.empty()) options[word[1]] = value;
  }
  return options;
}

}  // namespace

std::optional<Document> parse_args(std::span<const std::string> arguments) {
  auto options = options_in(arguments);
  // This reference stays valid while entries are added below, as a map does not move its elements.
  const auto& path = options['f'];
  if (path.empty()) return std::nullopt;
  options.try_emplace('n', path);
  options.try_emplace('c', platform::translate("<none>"));
  return Document{path, kind_of(options['t'], path), options['n'], options['c']};
}

}  // namespace viewer
