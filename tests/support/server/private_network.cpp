#include "tests/support/server/private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <csignal>
#include <cstring>
#include <system_error>

#include "platform/process.h"
#include "tests/support/scratch.h"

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

// Programs register through this socket.
bool port_mapper_listens() {
  const platform::Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un address{AF_UNIX, "/run/rpcbind.sock"};
  return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

PrivateNetwork::PrivateNetwork() {
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
    // Any file that every user can open will do for a lock, and this one says what is locked.
    turn_ = platform::open_file("/sbin/rpcbind", O_RDONLY);
    require(::flock(turn_.get(), LOCK_EX) == 0, "waiting for the port mapper");
    return;
  }
  require(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "unsharing mounts");
  mount_empty("/run");
  // An X server takes a display for free when its own network has none of that number, and would
  // replace the socket file of another test's.
  mount_empty("/tmp/.X11-unix");
  // Servers that share a display number also share the file into which each compiles its keymap,
  // and one that starts beside another would read back or delete the other's.
  mount_empty("/var/lib/xkb");
  raise_loopback();
  port_mapper_ = platform::start_child({.arguments = {"/sbin/rpcbind", "-f"}});
  require(port_mapper_ && eventually(port_mapper_listens), "starting rpcbind");
}

PrivateNetwork::~PrivateNetwork() {
  if (!port_mapper_) return;
  ::kill(*port_mapper_, SIGKILL);
  platform::wait_for_child(*port_mapper_);
}

}  // namespace test
