// The file .pelmar.cf: lines of "key: value", of which the first with a key counts.
//
//   KTLDest: support@example.com      where requests go, unless their template says otherwise
//   Default/<label>: <shell command>  its first line of output fills that field on Load Defaults
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "mailer/requests/problem.h"

namespace mailer {

inline constexpr char destination_key[] = "KTLDest";

/// The user's own file if that is readable, else the template directory's. They are not merged.
std::optional<std::string> find_configfile(const std::string& template_directory);

class Configuration {
 public:
  explicit Configuration(std::string path) : path_(std::move(path)) {}

  /// Reads the file, in place of whatever was read before.
  std::optional<Problem> load_database();
  /// False also when the file is gone: what was read from it is kept.
  bool has_changed() const;

  /// The value of a key.
  std::optional<std::string> config(const std::string& key) const;

  /// Runs the command for the field with this label. Nothing when there is no such command.
  std::optional<std::string> default_for(const std::string& label) const;

 private:
  std::string path_;
  std::filesystem::file_time_type modified_;
  std::map<std::string, std::string> entries_;
};

}  // namespace mailer
