/*
 * Plays fixed conversations over TCP, one script for each accepted connection. An accepting thread
 * hands each socket to a thread of its own, which collects what the client sends and replies when
 * a cue turns up. The received text is shared with the test through heard(), under the mutex.
 */
#include "tests/support/scripted_server.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace test {

ScriptedServer::ScriptedServer(std::vector<Script> scripts, std::uint16_t port,
                               std::uint32_t address)
    : scripts_(std::move(scripts)),
      listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      heard_(scripts_.size()) {
  const int yes = 1;
  ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in local{AF_INET, htons(port), {htonl(address)}};
  socklen_t size = sizeof local;
  auto* name = reinterpret_cast<sockaddr*>(&local);
  if (::bind(listener_.get(), name, size) != 0 || ::listen(listener_.get(), SOMAXCONN) != 0 ||
      ::getsockname(listener_.get(), name, &size) != 0) {
    throw std::system_error(errno, std::generic_category(), "scripted server");
  }
  // With port 0 the system picks the port, so the real one is read back before the thread starts.
  port_ = ntohs(local.sin_port);
  acceptor_ = std::thread([this] { accept_all(); });
}

ScriptedServer::~ScriptedServer() {
  ::shutdown(listener_.get(), SHUT_RDWR);
  // Once the acceptor has ended, sockets_ no longer changes and can be walked. Shutting the
  // sockets down wakes threads blocked in recv; servers_ is declared after sockets_, so its
  // threads are joined before the descriptors close.
  acceptor_.join();
  for (const auto& socket : sockets_) ::shutdown(socket.get(), SHUT_RDWR);
}

std::string ScriptedServer::heard(std::size_t connection) const {
  const std::lock_guard lock(mutex_);
  return heard_.at(connection);
}

void ScriptedServer::accept_all() {
  for (std::size_t connection = 0; connection < scripts_.size(); ++connection) {
    const int socket = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) return;
    sockets_.emplace_back(socket);
    servers_.emplace_back([=, this] { serve(socket, connection); });
  }
  ::shutdown(listener_.get(), SHUT_RDWR);
}

void ScriptedServer::serve(int socket, std::size_t connection) {
  std::size_t position = 0;
  for (const auto& [cue, reply, hang_up] : scripts_[connection]) {
    // Only this thread changes what was heard, so it may read it without the lock.
    while (heard_[connection].find(cue, position) == std::string::npos) {
      if (!listen_on(socket, connection)) return;
    }
    // The next search starts behind this cue, so a script that names the same cue twice needs it
    // sent twice. Text already received beyond it still counts.
    position = heard_[connection].find(cue, position) + cue.size();
    ::send(socket, reply.data(), reply.size(), MSG_NOSIGNAL);
    if (hang_up) ::shutdown(socket, SHUT_RDWR);
  }
  while (listen_on(socket, connection)) continue;
}

bool ScriptedServer::listen_on(int socket, std::size_t connection) {
  std::array<char, 65536> chunk;
  const auto count = ::recv(socket, chunk.data(), chunk.size(), 0);
  if (count <= 0) return false;
  const std::lock_guard lock(mutex_);
  heard_[connection].append(chunk.data(), count);
  return true;
}

}  // namespace test
