#include "tests/support/server/private_network.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <csignal>
#include <system_error>

#include "platform/process.h"
#include "tests/support/private_namespaces.h"
#include "tests/support/scratch.h"

namespace test {
namespace {

void require(bool done, const char* step) {
  if (!done) throw std::system_error(errno, std::generic_category(), step);
}

// Programs register through this socket.
bool port_mapper_listens() {
  const platform::Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un address{AF_UNIX, "/run/rpcbind.sock"};
  return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

PrivateNetwork::PrivateNetwork() {
  if (!in_private_namespaces()) {
    // Any file that every user can open will do for a lock, and this one says what is locked.
    turn_ = platform::open_file("/sbin/rpcbind", O_RDONLY);
    require(::flock(turn_.get(), LOCK_EX) == 0, "waiting for the port mapper");
    return;
  }
  port_mapper_ = platform::start_child({.arguments = {"/sbin/rpcbind", "-f"}});
  require(port_mapper_ && eventually(port_mapper_listens), "starting rpcbind");
}

PrivateNetwork::~PrivateNetwork() {
  if (!port_mapper_) return;
  ::kill(*port_mapper_, SIGKILL);
  platform::wait_for_child(*port_mapper_);
}

}  // namespace test
