/*
 * Runs one search over collections that several servers hold, and brings the parts together. Each
 * sub-search with a connection is started there and sent the query on request; one without a
 * connection is served locally and skipped. Servers report through notices, which zrnsinfo files
 * under the right sub-search while poll_sub_searches waits for them or looks for them. After that
 * the hit lists are fetched and merged into one. The remote id received at the start marks what
 * has to be closed or can be killed.
 */
#include "engine/search/remote_search.h"

#include <deque>

#include "engine/store/remote/connections.h"
#include "engine/store/remote/session_stores.h"

namespace orvex {
namespace {

constexpr Site start_site{1190};
constexpr Site merge_site{1191};
constexpr Site report_site{1223};

constexpr std::uint16_t first_version_with_stores = 14;
constexpr std::uint16_t first_version_with_position_counts = 56;
constexpr std::uint16_t reply_send_query = 253;
constexpr std::uint32_t end_of_hits = 0xFFFFFFFF;
// Servers are told this id by a search that keeps no list.
constexpr int stand_in_list_id = 1;

// Makes sure that the store of the connection's server is registered before a search starts there.
// An older server has none to open, which is no failure. The slot is marked only at the end, so a
// failed attempt is made again next time.
bool know_session_store(ZRAPIH* api, ZRNFB* connection) {
  ZRNCONN* slot = zrnfhloc(api, connection);
  if (!slot || slot->session_store_known) return slot != nullptr;
  RemoteStore store{slot->node, slot->transport, ""};
  bool found = false;
  if (zrrsmget(api, store, found) != 0) return false;
  if (!found && zrnver(api, connection) >= first_version_with_stores &&
      (zrrsmopn(api, connection, store.path) != 0 || add_remote_store(api, store) != 0)) {
    return false;
  }
  return slot->session_store_known = true;
}

bool send_start(ZRSEARCH& search, std::size_t index, std::int32_t remote_value) {
  ZRAPIH* api = search.api;
  ZRNFB* connection = search.sub_searches[index].connection;
  if (zrnprntf(api, connection, "n2i", Request::start_search, search.collections.size()) != 0)
    return false;
  // The server gets a handle for every collection, 0 for those it does not serve. That keeps its
  // collection numbers equal to those here, which the hits and counts sent back rely on.
  for (std::size_t i = 0; i < search.collections.size(); ++i) {
    std::uint16_t server_handle = 0;
    if (search.collections[i] != ZRBHANDLE::none && search.served_by[i] == index) {
      server_handle = Pinned<ZRBOOK>(api, search.collections[i], start_site)->server_handle;
    }
    if (zrnprntf(api, connection, "n2", server_handle) != 0) return false;
  }
  // The echo id and the index come back in the server's notices, where zrnsinfo finds the search
  // and sub-search by them.
  return zrnprntf(api, connection, "Ci4Hi2",
                  search.hit_limit == no_document ? no_hit_limit : search.hit_limit,
                  search.flags.without(SearchFlag::unlisted), remote_value, search.echo_id(), index,
                  search.list_id != 0 ? search.list_id : stand_in_list_id) == 0;
}

bool await_start(ZRAPIH* api, SubSearch& sub, std::string_view query) {
  for (;;) {
    std::uint16_t status = 0;
    if (zrnscanf(api, sub.connection, "2", status) != 0) return false;
    if (status == reply_ok) return zrnscanf(api, sub.connection, "4", sub.remote_id.emplace()) == 0;
    if (status == reply_failed) {
      zrnscanf(api, sub.connection, "e");
      return false;
    }
    if (status != reply_send_query) return reject(api, Error::missing_item, start_site);
    // The server asks for the query piece by piece, and room is left for the two-byte length. With
    // packets of 1000 bytes, a query of 2500 goes out as 998, 998 and 504.
    const std::string_view piece = query.substr(0, zrnpacksz(api, sub.connection) - sizeof status);
    if (zrnprntf(api, sub.connection, "2b", piece.size(), bytes_of(piece)) != 0) return false;
    query.remove_prefix(piece.size());
  }
}

bool poll(ZRAPIH* api, SubSearch& sub, RemoteWait wait, bool& idle) {
  if (wait.hurry &&
      zrnprntf(api, sub.connection, "24", Request::poll_search, *sub.remote_id) != 0) {
    return false;
  }
  // Without until_done this only looks whether something has arrived: nothing is a success that
  // leaves idle alone, and a negative answer is a failure.
  const int waiting = wait.until_done ? 1 : zrnpeek(api, sub.connection);
  if (waiting <= 0) return waiting == 0;
  idle = false;
  // One notice need not end this sub-search, so waiting goes on until its own status says so.
  do {
    if (await_notice(api, sub.connection) != 0) return false;
  } while (wait.until_done && sub.is_running());
  return true;
}

using HitQueue = std::deque<Hit>;

// Reads to the end even after a bad record, so that the connection stays in step.
bool receive_hits(ZRSEARCH& search, std::size_t index, HitQueue& hits) {
  ZRAPIH* api = search.api;
  const SubSearch& sub = search.sub_searches[index];
  if (zrnprntf(api, sub.connection, "24", Request::fetch_results, *sub.remote_id) != 0)
    return false;
  bool all_its_own = true;
  for (;;) {
    Hit hit;
    if (zrnscanf(api, sub.connection, "A444", hit.data_reference, hit.key, hit.flags) != 0)
      return false;
    if (hit.data_reference == end_of_hits) break;
    const std::size_t collection = hit.collection();
    // The collection number comes off the wire, so its range is checked before it is used as an
    // index. A hit from a collection that this server does not serve fails the whole reply, but
    // only after the end has been read.
    all_its_own = all_its_own && collection < search.collections.size() &&
                  search.collections[collection] != ZRBHANDLE::none &&
                  search.served_by[collection] == index;
    hits.push_back(hit);
  }
  if (zrnscanf(api, sub.connection, "e") != 0) return false;
  // Running out of data is the normal end of a list and not an error.
  if (zregerr(api) != Error::none && zregerr(api) != Error::end_of_data) return false;
  if (!all_its_own) fail(api, NetworkError::protocol, merge_site);
  return all_its_own;
}

// Whether a later queue's front hit goes first: by lower collection when grouped, else by higher
// key, or by lower flags where there is no key. A tie says no, so the earlier queue keeps its
// turn.
bool comes_before(const ZRHIT& later, const ZRHIT& chosen, bool grouped) {
  if (grouped) return later.collection() < chosen.collection();
  return later.has_key() ? later.key > chosen.key : later.flags < chosen.flags;
}

// Takes the best front hit over and over, which needs each queue to be in order already. Keys 9, 4
// and 7, 4 with a limit of 3 give 9, 7 and the first queue's 4.
std::vector<Hit> merged(std::vector<HitQueue> queues, std::size_t limit) {
  const bool grouped = std::ranges::any_of(
      queues, [](const HitQueue& hits) { return !hits.empty() && hits.front().is_grouped(); });
  std::vector<Hit> result;
  while (result.size() < limit) {
    HitQueue* chosen = nullptr;
    for (HitQueue& hits : queues) {
      if (!hits.empty() && (!chosen || comes_before(hits.front(), chosen->front(), grouped)))
        chosen = &hits;
    }
    if (!chosen) break;
    result.push_back(chosen->front());
    chosen->pop_front();
  }
  return result;
}

}  // namespace

bool start_remote_searches(ZRSEARCH& search, std::string_view query, std::int32_t remote_value) {
  // Stops at the first failure. Sub-searches already started keep their remote ids, by which they
  // can still be closed.
  for (std::size_t index = 0; index < search.sub_searches.size(); ++index) {
    SubSearch& sub = search.sub_searches[index];
    if (sub.connection &&
        !(know_session_store(search.api, sub.connection) &&
          send_start(search, index, remote_value) && await_start(search.api, sub, query))) {
      return false;
    }
  }
  return true;
}

int poll_sub_searches(ZRSEARCH& search, RemoteWait wait, bool& idle) {
  for (SubSearch& sub : search.sub_searches) {
    // The error is kept with the sub-search, so that later calls report the same failure again.
    // The idle flag is only ever cleared here; the caller has to set it beforehand.
    if (sub.connection && sub.is_running() && !poll(search.api, sub, wait, idle)) {
      sub.status = -1;
      sub.error = *search.api;
    }
    if (sub.status < 0) {
      zressav(search.api, sub.error);
      return sub.status;
    }
    // A server that ends as busy does not fail the search, but marks its result as cut short.
    if (sub.connection && sub.error.zrerrno == Error::busy) search.cut_by_limit = true;
  }
  return 0;
}

int zrnsinfo(ZRAPIH* api, ZRNFB* connection) {
  std::int32_t status = 0;
  std::uint32_t id = 0;
  std::int32_t index = 0;
  if (zrnscanf(api, connection, "iHi", status, id, index) != 0) return -1;
  auto* search = Echoed::find<ZRSEARCH>(api, id, report_site);
  // The index is checked against the connection too, so a notice counts only for a sub-search that
  // runs on the connection it came by.
  if (!search || index < 0 || index >= std::ssize(search->sub_searches) ||
      search->sub_searches[index].connection != connection) {
    return fail(api, Error::bad_handle, report_site);
  }
  SubSearch& sub = search->sub_searches[index];
  // Every count is read to stay in step with the message, but only those of collections served by
  // this sub-search are kept. A failure notice carries no counts.
  for (std::size_t i = 0; status >= 0 && i < search->collections.size(); ++i) {
    std::int32_t count = 0;
    if (zrnscanf(api, connection, "C", count) != 0) return -1;
    if (std::cmp_equal(search->served_by[i], index)) search->counts[i] = std::max(count, 0);
  }
  if (status < 0 && zrnscanf(api, connection, "e") != 0) return -1;
  if (status > 0 && zrnscanf(api, connection, "e42", sub.closing_value, sub.completion) != 0)
    return -1;
  // The error must be read before it is copied. The status is set last, so a notice that breaks
  // off leaves the old one standing.
  if (status != 0) sub.error = *api;
  sub.status = status;
  return 0;
}

bool merge_remote_results(ZRSEARCH& search) {
  std::vector<HitQueue> queues(search.sub_searches.size());
  for (std::size_t index = 0; index < queues.size(); ++index) {
    if (!search.sub_searches[index].connection) {
      // Local hits go into a queue of their own and are merged like the others.
      queues[index].assign(search.list.hits.begin(), search.list.hits.end());
    } else if (!receive_hits(search, index, queues[index])) {
      return false;
    }
  }
  search.list.hits = merged(std::move(queues), search.hit_limit);
  search.recount();
  return true;
}

std::int32_t zrsbgcid(ZRSEARCH& search, const ZRHIT& hit) {
  ZRAPIH* api = search.api;
  const SubSearch& sub = search.sub_searches[search.served_by[hit.collection()]];
  ZRNFB* connection = sub.connection;
  const std::uint16_t version = zrnver(api, connection);
  std::int32_t document = 0;
  std::uint16_t positions = 0;
  // What is sent and read depends on the server's version: from 14 on it also wants the collection
  // number, and from 56 on the reply ends with a count of positions, read only to empty the reply.
  // The result is 0 when the exchange fails or the document number is not positive.
  const bool answered = zrnprntf(api, connection, "n244", Request::search_collection_id,
                                 *sub.remote_id, hit.data_reference) == 0 &&
                        (version < first_version_with_stores ||
                         zrnprntf(api, connection, "n2", hit.collection()) == 0) &&
                        ask_server(api, connection, "") >= 0 &&
                        zrnscanf(api, connection, "C", document) == 0 &&
                        (version < first_version_with_position_counts ||
                         zrnscanf(api, connection, "2", positions) == 0);
  if (answered && document <= 0) fail(api, NetworkError::protocol, merge_site);
  return answered ? std::max(document, 0) : 0;
}

void close_remote_searches(ZRSEARCH& search, int status, FirstFailure& steps) {
  // One failed close does not keep the remaining servers from being told.
  for (const SubSearch& sub : search.sub_searches) {
    if (!sub.remote_id) continue;
    steps.check(ask_server(search.api, sub.connection, "24i", Request::close_search, *sub.remote_id,
                           status) >= 0);
  }
}

void zrsbkill(ZRSEARCH& search) {
  // Only sends the request and waits for no answer, unlike closing.
  for (const SubSearch& sub : search.sub_searches) {
    if (sub.remote_id)
      zrnprntf(search.api, sub.connection, "24", Request::kill_search, *sub.remote_id);
  }
}

}  // namespace orvex
