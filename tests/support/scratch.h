// What most tests need around them: a directory, an environment, and the built programs.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test {

/// A new empty directory that is removed with everything in it.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();

  const std::string& path() const { return path_; }
  std::string path(std::string_view name) const;

  /// Each makes the directories that `name` needs and returns the full path.
  std::string make_directory(std::string_view name) const;
  std::string write(std::string_view name, std::string_view contents) const;
  std::string write_script(std::string_view name, std::string_view shell_commands) const;

  /// Empty when the file is missing.
  std::string read(std::string_view name) const;
  bool has(std::string_view name) const;
  /// The names in a directory, sorted.
  std::vector<std::string> list(std::string_view name = "") const;

 private:
  std::string path_;
};

/// Sets a variable, or with no value unsets it, for as long as it lives.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::optional<std::string>& value);
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable();

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

/// A path inside the installation that the build keeps, such as "bin/trawl". Tests only read there.
std::string built(std::string_view name = "");

/// The arguments that put a command in the hands of the user "nobody", who owns `directory` from
/// then on; nothing, and the reason, when this process may not hand it over.
struct OtherUser {
  std::vector<std::string> prefix;
  std::string unavailable;
};
OtherUser hand_to_another_user(const std::string& directory);

/// Polls until the condition holds; false when it never does.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace test
