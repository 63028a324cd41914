// A stand-in for a server on the loopback address that answers by script.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace test {

/// Once the client has sent `cue` (again), the server sends `reply`.
struct Exchange {
  std::string cue;
  std::string reply;
  bool hang_up = false;
};
using Script = std::vector<Exchange>;

/// Serves each connection with the next script, then listens in silence until the client closes.
class ScriptedServer {
 public:
  /// Port 0 is any free one. The address is in host byte order.
  explicit ScriptedServer(std::vector<Script> scripts, std::uint16_t port = 0,
                          std::uint32_t address = loopback);
  ~ScriptedServer();

  std::uint16_t port() const { return port_; }
  /// All that the client has sent so far on one of its connections.
  std::string heard(std::size_t connection) const;

  static constexpr std::uint32_t loopback = 0x7F000001;

 private:
  void accept_all();
  void serve(int socket, std::size_t connection);
  bool listen_on(int socket, std::size_t connection);

  std::vector<Script> scripts_;
  platform::Descriptor listener_;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> heard_;
  std::list<platform::Descriptor> sockets_;
  std::list<std::jthread> servers_;
  std::thread acceptor_;
};

}  // namespace test
