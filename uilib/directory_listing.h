// What the file chooser knows of the file system. It needs no display.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace uilib {

/// The file chooser's text domain.
inline constexpr char chooser_text_domain[] = "libdovelxv";

struct SplitPath {
  std::string directory;  ///< Without a trailing '/', unless it is the root.
  std::string name;       ///< From the first component that is no directory; it may hold '/'.

  bool operator==(const SplitPath&) const = default;
};

/// Follows `path` from `current` for as long as it leads through directories.
SplitPath walk_path(std::string_view path, const std::string& current);

enum class EntryKind {
  parent,
  folder,
  executable,
  broken_link,
  document,
  accepted,
  system_document
};

struct DirectoryEntry {
  std::string name;
  EntryKind kind;

  bool operator==(const DirectoryEntry&) const = default;
};

/// With a pattern or a filter, files are listed only when both accept them.
struct ListingRules {
  std::string pattern;  ///< A basic regular expression, sought anywhere in the name.
  std::function<bool(const std::string& path)> filter;
  bool show_dotfiles = false;
};

/// ".." first, then all others in byte order. Nothing when the directory cannot be opened. A bad
/// pattern is reported on standard error and not applied.
std::optional<std::vector<DirectoryEntry>> list_directory(const std::string& directory,
                                                          const ListingRules& rules);

}  // namespace uilib
