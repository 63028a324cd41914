/*
 * Takes in what a server reports out of turn, a message of an index job or the results of a query,
 * and hands it to the local record it belongs to. A record enters itself under a fresh id in a
 * table of the context when it is built and leaves the table when it is destroyed. A notice
 * carries that id, which its reader looks up. A reader that gives -1 costs the connection, because
 * zrnasync then marks it broken.
 */
#include "engine/store/remote/notices.h"

#include <map>

#include "engine/base/objects/records.h"
#include "engine/base/objects/session_store.h"

namespace orvex {

struct EchoTable {
  std::uint32_t last_id = 0;
  std::map<std::uint32_t, Echoed*> records;
};

namespace {

constexpr Site job_site{1204};
constexpr Site query_site{1506};

constexpr std::size_t longest_job_message = 255;
constexpr std::size_t largest_result_chunk = 512;
// The two ways in which a job ends badly.
constexpr int job_failed_message = 10;
constexpr int job_broke_down_message = 14;

// Shared, because a record may outlive the context's own reference.
struct Echoes {
  std::shared_ptr<EchoTable> table = std::make_shared<EchoTable>();
};

struct Scratch {
  Bytes bytes;
};

// The results come as counted chunks of at most 512 bytes, ended by a count of 0: 1200 bytes may
// arrive as 512, 512, 176 and 0.
int copy_result_chunks(ZRAPIH* api, ZRNFB* connection, ZRFILE* results) {
  for (std::uint16_t size = 0; zrnscanf(api, connection, "2", size) == 0;) {
    if (size == 0) return 0;
    if (size > largest_result_chunk) return break_off(api, connection);
    Bytes chunk(size);
    if (zrnscanf(api, connection, "b", ByteSpan(chunk)) != 0 || !write_bytes(results, chunk)) break;
  }
  return -1;
}

}  // namespace

Echoed::Echoed(ZRAPIH* api) : table_(api->state.get<Echoes>().table), id_(++table_->last_id) {
  table_->records[id_] = this;
}

Echoed::~Echoed() { table_->records.erase(id_); }

Echoed* Echoed::find_any(ZRAPIH* api, std::uint32_t id) {
  const auto& records = api->state.get<Echoes>().table->records;
  const auto found = records.find(id);
  return found == records.end() ? nullptr : found->second;
}

int zrniinfo(ZRAPIH* api, ZRNFB* connection) {
  std::uint32_t id = 0;
  std::int32_t code = 0;
  std::int32_t value = 0;
  std::string text;
  if (zrnscanf(api, connection, "HiCs", id, code, value, BoundedText{text, longest_job_message})) {
    return -1;
  }
  const bool error_follows = code == job_failed_message || code == job_broke_down_message;
  // The error is read before the lookup, so it is in the context by the time record_message runs.
  if (error_follows && zrnscanf(api, connection, "e") != 0) return -1;
  auto* job = Echoed::find<RemoteJob>(api, id, job_site);
  if (!job) return -1;
  job->record_message(code, value, text);
  return 0;
}

int zrnqinfo(ZRAPIH* api, ZRNFB* connection) {
  std::uint32_t id = 0;
  std::int32_t count = 0;
  if (zrnscanf(api, connection, "Hi", id, count) != 0) return -1;
  auto* query = Echoed::find<RemoteQuery>(api, id, query_site);
  if (!query) return -1;
  // Set before the early return, so the query shows a negative count when an error follows in
  // place of results.
  query->count = count;
  if (count <= 0) return count < 0 ? zrnscanf(api, connection, "e") : 0;

  ZRMF* store = session_store(api);
  if (!store) return fail(api, Error::not_open, query_site);
  ObjectStreamPointer results = zrmfsopn(store, query->object, Open::write);
  if (!results || copy_result_chunks(api, query->connection, results.get()) != 0) return -1;
  if (zrmfsutp(store, results->slot(), count) != 0) return -1;
  return zrfclose(std::move(results));
}

ByteSpan zrnscrch(ZRAPIH* api, std::size_t size) {
  Bytes& bytes = api->state.get<Scratch>().bytes;
  if (bytes.size() < size) bytes.resize(size);
  return ByteSpan(bytes).first(size);
}

}  // namespace orvex
