// The connections to remote engine servers: one for each node and transport, shared by all users.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/store/remote/packets.h"

namespace orvex {

/// A slot of the connection table.
struct ZRNCONN {
  std::unique_ptr<ZRNFB> connection;
  int uses = 0;
  bool session_store_known = false;
  std::string node;
  std::string transport;
};

/// Build the table, and close all that it holds.
int zrninit(ZRAPIH* api);
int zrnterm(ZRAPIH* api);

/// Takes one use of a connection, opening it and logging in if need be. A "!" before the transport
/// asks for a transient one. Null on failure.
ZRNFB* zrnconn(ZRAPIH* api, std::string_view node, std::string_view transport);

/// What becomes of a connection at its last release. A broken one is always closed.
enum class Release { keep = -1, close_if_transient = 0, close = 1 };
int zrnucon(ZRAPIH* api, ZRNFB* connection, Release release);

/// A use of a connection, held for as long as this lives.
class ConnectionUse {
 public:
  enum class Source { new_use, taken_over };

  ConnectionUse(ZRNFB* connection, Source source);
  ConnectionUse(ConnectionUse&& other) noexcept
      : connection_(std::exchange(other.connection_, {})) {}
  ~ConnectionUse();

  ZRNFB* get() const { return connection_; }
  int release();

 private:
  ZRNFB* connection_;
};

/// Closes the transient connections that nobody uses.
int zrncdrop(ZRAPIH* api);

/// The slot of the open connection to a node: 0. Else -1, with a slot that could take it, or null.
int zrncfind(ZRAPIH* api, std::string_view node, std::string_view transport, ZRNCONN*& slot);
/// The slot of a connection; null when the table does not hold it.
ZRNCONN* zrnfhloc(ZRAPIH* api, const ZRNFB* connection);

/// Sets the name and password with which the process logs in.
int zrunsi(ZRAPIH* api, std::string_view user, std::string_view password);

/// This engine has the network layer, but is no server.
inline int zrnlunk() { return 1; }
int zrsvloop();

}  // namespace orvex
