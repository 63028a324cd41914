// Outside commands that rewrite the documents of two publishing systems, whose prologs the
// renderers cannot digest.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace viewer {

struct Fixer {
  std::string_view line_prefix;  ///< The comment by which its documents are known.
  const char* command;
  bool is_filter;  ///< It reads and writes its standard streams; else it takes the two paths.
};

/// Null for most lines.
const Fixer* fixer_for(std::string_view line);

/// A fixer's output. The file goes when this does.
class FixedCopy {
 public:
  explicit FixedCopy(std::string path) : path_(std::move(path)) {}
  FixedCopy(FixedCopy&& other) noexcept;
  ~FixedCopy();

  const std::string& path() const { return path_; }

  std::string text;

 private:
  std::string path_;
};

/// Runs the fixer on a document. A failure is reported on standard error.
std::optional<FixedCopy> FixFile(const Fixer& fixer, const std::string& path);

}  // namespace viewer
