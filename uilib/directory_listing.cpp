/*
 * Splits a path into the directories that exist and the rest, and sorts a directory's entries into
 * kinds. Both halves ask `stat`, which follows symbolic links, so a link to a directory counts as
 * a directory. list_directory() compiles the pattern once, then has kind_of() judge each name
 * against it and the filter.
 */
#include "uilib/directory_listing.h"

#include <regex.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/files.h"
#include "platform/translate.h"

namespace uilib {
namespace {

bool is_directory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Owns the compiled expression, hence no copies: two owners would free it twice. An empty or
// faulty text leaves it unusable, and then accepts() lets every name through.
class Pattern {
 public:
  explicit Pattern(const std::string& text) {
    if (text.empty()) return;
    const int error = ::regcomp(&compiled_, text.c_str(), REG_NOSUB);
    usable_ = error == 0;
    if (usable_) return;
    std::fprintf(stderr,
                 platform::translate_in(chooser_text_domain,
                                        "dfm: Error %d compiling regular expression (regexp)\n"),
                 error);
  }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  ~Pattern() {
    if (usable_) ::regfree(&compiled_);
  }

  bool is_usable() const { return usable_; }
  bool accepts(const std::string& name) const {
    return !usable_ || ::regexec(&compiled_, name.c_str(), 0, nullptr, 0) == 0;
  }

 private:
  regex_t compiled_{};
  bool usable_ = false;
};

// Nothing for an entry that is not listed.
std::optional<EntryKind> kind_of(const std::string& path, const std::string& name,
                                 const ListingRules& rules, const Pattern& pattern) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    // The name was just read from the directory, so ENOENT usually means a link whose target is
    // missing. Entries that fail otherwise are left out.
    return errno == ENOENT ? std::optional(EntryKind::broken_link) : std::nullopt;
  }
  // Comes before the rules, so that folders stay listed, and can be entered, whatever the pattern
  // or filter says.
  if (S_ISDIR(status.st_mode)) return EntryKind::folder;
  if (rules.filter || pattern.is_usable()) {
    const bool accepted = (!rules.filter || rules.filter(path)) && pattern.accepts(name);
    return accepted ? std::optional(EntryKind::accepted) : std::nullopt;
  }
  if (name == "core") return EntryKind::system_document;
  if ((status.st_mode & S_IXUSR) != 0) return EntryKind::executable;
  return S_ISREG(status.st_mode) ? EntryKind::document : EntryKind::system_document;
}

}  // namespace

SplitPath walk_path(std::string_view path, const std::string& current) {
  if (path.size() > 2 && path.ends_with('/')) path.remove_suffix(1);
  // The root is held as "" in the loop, so that adding "/etc" gives "/etc" and not "//etc".
  std::string directory = path.starts_with('/') || current == "/" ? "" : current;
  while (!path.empty()) {
    const std::string component(path.substr(0, path.find('/')));
    if (component == "..") {
      // At the root rfind() finds nothing; the clamp then makes erase() a no-op, so ".." stays
      // there.
      directory.erase(std::min(directory.rfind('/'), directory.size()));
    } else if (!component.empty() && component != ".") {
      // Leaves this component and what follows it in `path`, which becomes the name.
      if (!is_directory(directory + "/" + component)) break;
      directory += "/" + component;
    }
    path.remove_prefix(std::min(component.size() + 1, path.size()));
  }
  return {directory.empty() ? "/" : directory, std::string(path)};
}

std::optional<std::vector<DirectoryEntry>> list_directory(const std::string& directory,
                                                          const ListingRules& rules) {
  const auto names = platform::names_in(directory);
  if (!names) return std::nullopt;
  const Pattern pattern(rules.pattern);
  const auto prefix = directory.ends_with('/') ? directory : directory + "/";
  std::vector<DirectoryEntry> entries{{"..", EntryKind::parent}};
  for (const auto& name : *names) {
    if (name.starts_with('.') && !rules.show_dotfiles) continue;
    if (const auto kind = kind_of(prefix + name, name, rules, pattern))
      entries.push_back({name, *kind});
  }
  return entries;
}

}  // namespace uilib
