// Walking a tree of directories, and telling which of its files are documents.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/file_attributes.h"

namespace orvex {

class DirectoryVisitor {
 public:
  enum class Then { stop = -1, go_on = 0, descend = 1 };

  virtual ~DirectoryVisitor() = default;
  /// `file` tells the kind, the times and the owner; links have been followed.
  virtual Then visit(const std::string& path, const ZRFATTR& file) = 0;
  /// For an entry that is passed over because no catalog could hold its path.
  virtual void path_too_long(const std::string& path) = 0;
};

enum class WalkResult { stopped = -1, done = 0, cannot_open = 6 };

/// Shows the visitor each entry below a directory, in the order of their names. A link that leads
/// back to a directory above it is passed over.
WalkResult zruttw(ZRAPIH* api, const std::string& directory, DirectoryVisitor& visitor);

/// From now on walks show only names that match, "*" standing for any characters and "?" for one.
/// What a visitor sets holds until the walk leaves the directory.
void zrufnpat(ZRAPIH* api, std::optional<std::string> pattern);

/// Splits a message into a list of words.
std::vector<std::string> zrcmess(std::string_view text, char separator);

/// Which files and directories a walk takes. The lists of names and extensions to leave out are
/// messages, so that a site can change them.
class Acceptance {
 public:
  explicit Acceptance(ZRAPIH* api);

  bool takes_directory(std::string_view path) const;
  /// Not if it is excluded, empty, unreadable or a program, or the filters cannot open it.
  bool zrflchk(const std::string& path, std::string_view filters) const;

 private:
  ZRAPIH* api_;
  std::vector<std::string> excluded_files_;
  std::vector<std::string> excluded_directories_;
};

}  // namespace orvex
