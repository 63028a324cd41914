/*
 * Gives tests a temporary directory, scoped environment variables, paths into the build, a way to
 * run commands as another user, and polling. The directory and variable classes undo their work in
 * their destructors, so a test that throws still cleans up. File names are relative to the scratch
 * directory and go through one joining helper.
 */
#include "tests/support/scratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"

namespace test {
namespace {

namespace fs = std::filesystem;

// An empty name gives the directory itself with no trailing slash, which is what list() and
// built() rely on when called without a name.
std::string joined(std::string directory, std::string_view name) {
  return name.empty() ? directory : directory.append("/").append(name);
}

void assign(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

ScratchDirectory::ScratchDirectory() : path_("/tmp/averin-test-XXXXXX") {
  if (::mkdtemp(path_.data()) == nullptr) throw std::runtime_error("cannot create " + path_);
}

ScratchDirectory::~ScratchDirectory() {
  // Taking an error code keeps remove_all from throwing out of the destructor; what cannot be
  // removed stays behind.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ScratchDirectory::path(std::string_view name) const { return joined(path_, name); }

std::string ScratchDirectory::make_directory(std::string_view name) const {
  fs::create_directories(path(name));
  return path(name);
}

std::string ScratchDirectory::write(std::string_view name, std::string_view contents) const {
  const std::string file = path(name);
  fs::create_directories(fs::path(file).parent_path());
  // Emptying a file and writing it again would make the file system wait for the disk.
  const auto opened = platform::open_file(file, O_WRONLY | O_CREAT);
  // The old contents are overwritten in place and the rest cut off afterwards: "xy" over "abcdef"
  // is first "xycdef", then "xy".
  if (!platform::write_fully(opened.get(), contents) ||
      ::ftruncate(opened.get(), std::ssize(contents)) != 0) {
    throw std::runtime_error("cannot write " + file);
  }
  return file;
}

std::string ScratchDirectory::write_script(std::string_view name,
                                           std::string_view shell_commands) const {
  const std::string file = write(name, "#!/bin/sh\n" + std::string(shell_commands) + "\n");
  fs::permissions(file, fs::perms::owner_all);
  return file;
}

std::string ScratchDirectory::read(std::string_view name) const {
  return platform::read_file(path(name)).value_or("");
}

bool ScratchDirectory::has(std::string_view name) const { return fs::exists(path(name)); }

std::vector<std::string> ScratchDirectory::list(std::string_view name) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path(name))) {
    names.push_back(entry.path().filename());
  }
  // Directory iteration has no set order, so sorting lets tests compare the whole list.
  std::ranges::sort(names);
  return names;
}

// The old value is read in the initializer list, before the body changes it. Scopes for the same
// variable must end in reverse order to bring back the first value.
ScopedVariable::ScopedVariable(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), previous_(platform::environment(name_.c_str())) {
  assign(name_, value);
}

ScopedVariable::~ScopedVariable() { assign(name_, previous_); }

std::string built(std::string_view name) { return joined(AVERIN_BUILT_HOME, name); }

OtherUser hand_to_another_user(const std::string& directory) {
  const std::vector<std::string> prefix{"setpriv", "--reuid=nobody", "--regid=nogroup",
                                        "--clear-groups", "--"};
  if (::geteuid() != 0) return {{}, "only root may run a command as another user"};
  std::vector<std::string> check = prefix;
  check.push_back("true");
  // A harmless command tries the switch first, so that a failure here leaves the directory's owner
  // unchanged.
  if (!platform::run_command({.arguments = check}).succeeded())
    return {{}, "setpriv cannot switch to the user nobody"};
  const std::vector<std::string> chown{"chown", "-R", "nobody:nogroup", directory};
  if (!platform::run_command({.arguments = chown}).succeeded())
    return {{}, "cannot give " + directory + " to the user nobody"};
  return {prefix, ""};
}

// The condition is tested before the clock, so it runs at least once even with a limit of zero.
// Time spent inside the condition counts towards the limit, but a slow call is not cut short.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace test
