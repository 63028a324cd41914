/*
 * Keeps the one multi-object file that a context holds in its SessionStore state, along with a
 * list of remote stores saved as an object inside that file. Opening takes one of two helpers, for
 * a temporary file or a named one, and the path goes back to the caller on success. Closing first
 * reads the list and drops what it names, then ends the file, then removes a temporary name; the
 * list is out of reach once the file is closed.
 */
#include "engine/base/objects/session_store.h"

#include "engine/base/objects/records.h"
#include "engine/base/search_lists.h"

namespace orvex {
namespace {

constexpr Site open_site{1171};
constexpr Site close_site{1172};

// A record of the list of remote stores is three texts, each ended by a NUL within its field.
constexpr std::size_t node_width = 80;
constexpr std::size_t transport_width = 32;
constexpr std::size_t path_width = 261;
constexpr std::size_t remote_store_size = node_width + transport_width + path_width;

void remove_quietly(ZRAPIH* api, const std::string& path) {
  const ErrorKeeper keeper(api);
  zrrfdel(api, path);
}

std::unique_ptr<ZRMF> open_temporary(ZRAPIH* api, std::string& path, OpenFlags flags) {
  if (zruttd(api, path) != 0) return nullptr;
  RecordFile file(api, zrusftmp(api, path));
  return file ? open_scratch_objects(std::move(file), flags) : nullptr;
}

std::unique_ptr<ZRMF> open_named(ZRAPIH* api, const std::string& path, OpenFlags flags) {
  ZRFATTR old;
  const bool was_missing = zrufgatr(api, path, no_slot, {}, old) == -1;
  auto file = zrmfinit(api, path, flags);
  // A file that was not there before is taken away again when setting it up fails. With
  // Error::exists it has come from elsewhere since the check above, so it stays.
  if (!file && was_missing && zregerr(api) != Error::exists) remove_quietly(api, path);
  return file;
}

int drop_remote_stores(ZRAPIH* api) {
  const auto stores = remote_stores(api);
  if (!stores) return -1;
  auto* dropper = api->state.find<RemoteStoreDropper>();
  FirstFailure steps(api);
  for (const RemoteStore& store : *stores) {
    // A failed drop does not end the loop, so one unreachable server does not keep the others from
    // being asked.
    if (dropper && !store.path.empty()) steps.check(dropper->drop(api, store) == 0);
  }
  return steps.result();
}

}  // namespace

int zrsmopen(ZRAPIH* api, std::string& path, OpenFlags flags) {
  if (!api) return no_context;
  SessionStore& store = session_store_state(api);
  if (store.file) return fail(api, Error::busy, open_site);
  // Stored before the next line adds flags of its own, so that it holds what the caller asked for.
  store.flags = flags;
  flags.set(Open::binary | Open::write | Open::close_on_exec);
  std::string name = path;
  store.file = path.empty() ? open_temporary(api, name, flags) : open_named(api, name, flags);
  if (!store.file) return -1;
  store.temporary = path.empty();
  store.path = path = name;
  return 0;
}

ZRMF* ensure_session_store(ZRAPIH* api) {
  std::string path;
  if (!session_store(api)) zrsmopen(api, path, Open::truncate | Open::read | Open::write);
  return session_store(api);
}

void unlink_temporary_store(ZRAPIH* api) {
  SessionStore& store = session_store_state(api);
  // Emptying the path makes a second call do nothing: zrsmclse may come after an earlier unlink,
  // when the name could belong to another file.
  if (store.temporary && !store.path.empty()) remove_quietly(api, std::exchange(store.path, {}));
}

int zrsmclse(ZRAPIH* api) {
  if (!api) return no_context;
  SessionStore& store = session_store_state(api);
  if (!store.file) return fail(api, Error::not_open, close_site);
  const bool dropped = drop_remote_stores(api) == 0;
  const bool closed = zrmfterm(std::move(store.file)) == 0;
  unlink_temporary_store(api);
  store.temporary = false;
  if (!closed) return -1;
  return dropped ? 0 : 1;
}

std::optional<std::vector<RemoteStore>> remote_stores(ZRAPIH* api) {
  std::vector<RemoteStore> stores;
  ZRMF* file = session_store(api);
  if (!file) return stores;
  const ZRERR before = *api;
  const int list = zrmfoget(file, from_the_edge, ObjectType::remote_stores);
  // end_of_data means that there is no list yet, which counts as an empty one, and the saved error
  // state is put back at the end. Other errors stay for the caller.
  if (list < 0 && zregerr(api) != Error::end_of_data) return std::nullopt;
  if (list >= 0) {
    const auto records = read_object(file, list);
    if (!records) return std::nullopt;
    for (ByteReader in(bytes_of(*records)); in.remaining() >= remote_store_size;) {
      stores.push_back({std::string(in.padded_text(node_width)),
                        std::string(in.padded_text(transport_width)),
                        std::string(in.padded_text(path_width))});
    }
  }
  zressav(api, before);
  return stores;
}

int add_remote_store(ZRAPIH* api, const RemoteStore& store) {
  ZRMF* file = ensure_session_store(api);
  if (!file) return -1;
  Bytes record;
  ByteWriter out(record);
  // Cut to one less than the field so that a NUL fits: a node of 100 characters is stored as its
  // first 79.
  out.padded_text(store.node.substr(0, node_width - 1), node_width);
  out.padded_text(store.transport.substr(0, transport_width - 1), transport_width);
  out.padded_text(store.path.substr(0, path_width - 1), path_width);
  RecordDescriptor list{.object = zrmfoget(file, from_the_edge, ObjectType::remote_stores),
                        .record_size = remote_store_size,
                        .type = ObjectType::remote_stores,
                        .place = RecordPlace::end()};
  Flags<RecordIo> operation = RecordIo::write;
  operation.set(RecordIo::create, list.object < 0);
  return zrmfxrio(api, file, operation, record, list);
}

}  // namespace orvex
