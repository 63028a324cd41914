/*
 * Opens and closes a session store on a server for a context, and finds or drops those that the
 * context has listed. An empty path asks the server for a store and takes the path it answers
 * with; a given path goes back to that store. The dropper joins these calls: connect, open the
 * store unless this connection has it open, close it, give up the connection.
 */
#include "engine/store/remote/session_stores.h"

#include "engine/base/paths.h"
#include "engine/store/remote/connections.h"

namespace orvex {
namespace {

// What a context that has never opened its store reports.
constexpr OpenFlags unset_flags = OpenFlags::from_word(0xFFFF);

// What a server is told of the context, so that it treats its store alike.
enum class ContextFlag : std::uint16_t { search_path_given = 1, temporary_store = 2 };

Flags<ContextFlag> context_flags(ZRAPIH* api) {
  Flags<ContextFlag> flags;
  flags.set(ContextFlag::search_path_given, !zrugenv("ORVPATH").value_or("").empty());
  flags.set(ContextFlag::temporary_store, session_store_state(api).temporary);
  return flags;
}

class Dropper final : public RemoteStoreDropper {
 public:
  int drop(ZRAPIH* api, const RemoteStore& store) override {
    ZRNFB* connection = zrnconn(api, store.node, store.transport);
    if (!connection) return -1;
    // Cleared before the close, so that the mark does not outlive the store on a connection that
    // stays.
    const bool is_open = std::exchange(zrnfhloc(api, connection)->session_store_known, false);
    std::string path = store.path;
    FirstFailure steps(api);
    steps.check((is_open || zrrsmopn(api, connection, path) == 0) &&
                zrrsmcls(api, connection) == 0);
    steps.check(zrnucon(api, connection, Release::close) == 0);
    return steps.result();
  }
};

}  // namespace

int zrrsmopn(ZRAPIH* api, ZRNFB* connection, std::string& path) {
  OpenFlags flags = session_store_state(api).flags.value_or(unset_flags);
  // A path means that the store exists already: with these flags kept, the open would fail or
  // empty it.
  if (!path.empty()) flags.clear(Open::exclusive | Open::truncate);
  if (ask_server(api, connection, "22s2", Request::open_session_store, context_flags(api), path,
                 flags) < 0) {
    return -1;
  }
  return path.empty() ? zrnscanf(api, connection, "s", path) : 0;
}

int zrrsmcls(ZRAPIH* api, ZRNFB* connection) {
  const int status =
      ask_server(api, connection, "22", Request::close_session_store, context_flags(api));
  // A store that is already gone is as good as closed.
  return status >= 0 || zregerr(api) == Error::not_found ? 0 : -1;
}

// An entry that is not listed is no failure: the result is 0 and `found` stays false.
int zrrsmget(ZRAPIH* api, RemoteStore& entry, bool& found) {
  found = false;
  const auto stores = remote_stores(api);
  if (!stores) return -1;
  for (const RemoteStore& store : *stores) {
    if (store.node != entry.node || store.transport != entry.transport) continue;
    entry.path = store.path;
    found = true;
    break;
  }
  return 0;
}

std::unique_ptr<RemoteStoreDropper> make_remote_store_dropper() {
  return std::make_unique<Dropper>();
}

}  // namespace orvex
