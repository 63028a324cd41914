// The session store: the multi-object file of a context's working objects, such as result lists.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/base/objects/object_file.h"

namespace orvex {

/// Opens the store. An empty path makes a temporary one, and is then set to its name.
int zrsmopen(ZRAPIH* api, std::string& path, OpenFlags flags);
/// Closes it. 1 when that worked but a store on a remote server could not be dropped.
int zrsmclse(ZRAPIH* api);

struct SessionStore {
  std::unique_ptr<ZRMF> file;
  std::string path;
  std::optional<OpenFlags> flags;  ///< As last asked for; remote servers are told.
  bool temporary = false;
};

inline SessionStore& session_store_state(ZRAPIH* api) { return api->state.get<SessionStore>(); }
/// Null while it is closed.
inline ZRMF* session_store(ZRAPIH* api) { return session_store_state(api).file.get(); }
/// Opens a temporary one if none is open.
ZRMF* ensure_session_store(ZRAPIH* api);
/// Removes a temporary store's name now. The store goes on working, and no death can leave it
/// behind.
void unlink_temporary_store(ZRAPIH* api);

/// A store that a remote server keeps for this context.
struct RemoteStore {
  std::string node;
  std::string transport;
  std::string path;  ///< Empty: none.
};

/// The list of them that the session store holds; nothing when it cannot be read.
std::optional<std::vector<RemoteStore>> remote_stores(ZRAPIH* api);
int add_remote_store(ZRAPIH* api, const RemoteStore& store);

/// How the remote client drops one when the session store closes.
class RemoteStoreDropper {
 public:
  virtual ~RemoteStoreDropper() = default;
  virtual int drop(ZRAPIH* api, const RemoteStore& store) = 0;
};

}  // namespace orvex
