#include "tests/support/private_namespaces.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/files.h"

namespace test {
namespace {

void require(bool done, const char* step) {
  if (!done) throw std::system_error(errno, std::generic_category(), step);
}

void mount_empty(const char* directory) {
  constexpr mode_t shared = 01777;
  if (::mkdir(directory, shared) == 0) ::chmod(directory, shared);
  require(::mount("tmpfs", directory, "tmpfs", 0, "mode=1777") == 0, directory);
}

void raise_loopback() {
  const platform::Descriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ifreq request{};
  std::strcpy(request.ifr_name, "lo");
  require(::ioctl(socket.get(), SIOCGIFFLAGS, &request) == 0, "reading the loopback interface");
  if ((request.ifr_flags & IFF_UP) != 0) return;
  request.ifr_flags |= IFF_UP;
  require(::ioctl(socket.get(), SIOCSIFFLAGS, &request) == 0, "raising the loopback interface");
}

bool enter_private_namespaces() {
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
    // Only the missing right leaves the test to share the machine; a thread started too early
    // would do so unseen.
    require(errno == EPERM, "entering namespaces of its own");
    return false;
  }
  require(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "unsharing mounts");
  // The port mapper's socket and lock.
  mount_empty("/run");
  // An X server takes a display for free when its own network has none of that number, and would
  // replace the socket file of another test's.
  mount_empty("/tmp/.X11-unix");
  // Servers that share a display number also share the file into which each compiles its keymap,
  // and one that starts beside another would read back or delete the other's.
  mount_empty("/var/lib/xkb");
  raise_loopback();
  return true;
}

}  // namespace

bool in_private_namespaces() {
  static const bool entered = enter_private_namespaces();
  return entered;
}

}  // namespace test
