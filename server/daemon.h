// The daemon: it waits for clients and gives each a process of its own. It never reads a call
// itself, so no client can hold it up.
#pragma once

#include <optional>

#include "platform/files.h"
#include "server/settings.h"

namespace server {

struct NewClient {
  platform::Descriptor connection;
  int key = 0;
  /// For a first call longer than the daemon looks at: closed once the call has come whole, which
  /// lets the daemon start another such session.
  platform::Descriptor first_call_watch;
};

/// Registers with the port mapper and serves. Like `fork`, this returns in each new process, with
/// that process's client; in the daemon it returns only on failure, which it has reported.
std::optional<NewClient> run_daemon(const Settings& settings);

}  // namespace server
