// A port mapper that a test has to itself, since it holds only one entry for the search server.
#pragma once

#include <sys/types.h>

#include <optional>

#include "platform/files.h"

namespace test {

/// As root, starts an `rpcbind` in the namespaces that this process has to itself and shares with
/// its display (`in_private_namespaces`); a process holds one at a time. Without that right, waits
/// for its turn at the machine's port mapper.
class PrivateNetwork {
 public:
  PrivateNetwork();
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;
  ~PrivateNetwork();

  bool isolated() const { return port_mapper_.has_value(); }

 private:
  std::optional<pid_t> port_mapper_;
  platform::Descriptor turn_;
};

}  // namespace test
