/*
 * Finds and loads the site's configuration, whose lines hold a key, a colon and a value. config()
 * returns a value as it stands, while default_for() runs it as a shell command and returns the
 * first line of the output. load_database() notes the file's modification time, which
 * has_changed() compares later, so a caller can reload before it asks for defaults.
 */
#include "mailer/requests/configuration.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "mailer/requests/words.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/text.h"

namespace mailer {
namespace {

constexpr char file_name[] = "/.pelmar.cf";
constexpr std::size_t longest_default = 255;

// The command is the site's own shell text. Only one line is read, so it need not even end.
std::string first_line_of_output(const std::string& command) {
  // unique_ptr does not call its deleter on null, so a failed popen() simply gives an empty line.
  const std::unique_ptr<FILE, int (*)(FILE*)> output(::popen(command.c_str(), "re"), ::pclose);
  std::string line;
  while (output && line.size() < longest_default) {
    const int next = std::getc(output.get());
    if (next == EOF || next == '\n') break;
    line += static_cast<char>(next);
  }
  return line;
}

}  // namespace

std::optional<std::string> find_configfile(const std::string& template_directory) {
  // A file in HOME wins over the one beside the templates, and one that cannot be read is passed
  // over.
  for (const auto& directory : {platform::environment("HOME"), std::optional(template_directory)}) {
    if (directory && ::access((*directory + file_name).c_str(), R_OK) == 0) {
      return *directory + file_name;
    }
  }
  return std::nullopt;
}

std::optional<Problem> Configuration::load_database() {
  std::error_code error;
  // Taken before the contents, so that a write in between can still show up as a change.
  modified_ = std::filesystem::last_write_time(path_, error);
  if (error) return Problem{"Configuration database initialization failed!", path_, error.value()};
  const auto contents = platform::read_file(path_);
  if (const int cause = errno; !contents) {
    return Problem{"Configuration database initialisation failed", path_, cause};
  }

  // Cleared only once the read has succeeded, so a failed reload leaves the old entries.
  entries_.clear();
  for (const auto line : platform::split(*contents, '\n')) {
    const auto colon = line.find(':');
    // A bare KTLDest: is no entry, so config() finds nothing for it. The first colon splits the
    // line, and the value may contain more.
    if (colon == 0 || colon == line.npos || colon + 1 == line.size()) continue;
    entries_.emplace(line.substr(0, colon), strip_sp(line.substr(colon + 1)));
  }
  return std::nullopt;
}

bool Configuration::has_changed() const {
  std::error_code error;
  const auto modified = std::filesystem::last_write_time(path_, error);
  // A file whose time cannot be read counts as unchanged, and the loaded entries stay in use.
  return !error && modified != modified_;
}

std::optional<std::string> Configuration::config(const std::string& key) const {
  const auto entry = entries_.find(key);
  return entry == entries_.end() ? std::nullopt : std::optional(entry->second);
}

std::optional<std::string> Configuration::default_for(const std::string& label) const {
  const auto command = config("Default/" + label.substr(0, label.find(':')));
  return command ? std::optional(first_line_of_output(*command)) : std::nullopt;
}

}  // namespace mailer
