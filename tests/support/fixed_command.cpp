/*
 * Hides one command behind a link by mounting a read-only overlay over its directory, in a mount
 * namespace of this process's own. The constructor builds the top layer, enters the namespace and
 * then mounts; the destructor detaches the mount before the layer is removed.
 */
#include "tests/support/fixed_command.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace test {
namespace {

// Anyone but root needs a user namespace for it.
bool unshare_mounts() {
  if (::unshare(CLONE_NEWNS) == 0) return true;
  const auto unchanged = [](unsigned id) {
    return std::to_string(id) + " " + std::to_string(id) + " 1";
  };
  // Both ids are read before unshare, because a process in a new user namespace without a map sees
  // the overflow id instead. User 1000 gives "1000 1000 1".
  const auto user = unchanged(::getuid());
  const auto group = unchanged(::getgid());
  return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
         platform::write_file("/proc/self/setgroups", "deny") &&
         platform::write_file("/proc/self/uid_map", user) &&
         platform::write_file("/proc/self/gid_map", group);
}

}  // namespace

FixedCommand::FixedCommand(const std::string& path, const std::string& stand_in)
    : directory_(std::filesystem::path(path).parent_path()) {
  std::filesystem::create_symlink(stand_in,
                                  layer_.path(std::filesystem::path(path).filename().string()));
  // The top layer lends the directory its permissions.
  std::filesystem::permissions(layer_.path(), std::filesystem::status(directory_).permissions());
  // The leftmost lowerdir is the top one, so the link hides the file of the same name beneath it.
  const auto layers = "lowerdir=" + layer_.path() + ":" + directory_;
  if (!unshare_mounts() || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("overlay", directory_.c_str(), "overlay", MS_RDONLY, layers.c_str()) != 0) {
    throw std::system_error(errno, std::generic_category(), "standing in for " + path);
  }
}

FixedCommand::~FixedCommand() { ::umount2(directory_.c_str(), MNT_DETACH); }

}  // namespace test
