// The session stores that remote servers keep for this context.
#pragma once

#include <memory>
#include <string>

#include "engine/base/objects/session_store.h"
#include "engine/store/remote/packets.h"

namespace orvex {

/// Opens a server's store. With an empty path the server makes one, and `path` takes its name.
int zrrsmopn(ZRAPIH* api, ZRNFB* connection, std::string& path);
/// Closes it. That the server has none is no failure.
int zrrsmcls(ZRAPIH* api, ZRNFB* connection);

/// Looks up the entry's node and transport in the context's own store, and fills in its path.
int zrrsmget(ZRAPIH* api, RemoteStore& entry, bool& found);

/// What `zrapiini` installs, so that closing the context's store closes those of the servers.
std::unique_ptr<RemoteStoreDropper> make_remote_store_dropper();

}  // namespace orvex
