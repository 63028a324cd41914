// Starting a search.
#include <algorithm>

#include "engine/base/file_stream.h"
#include "engine/base/objects/records.h"
#include "engine/base/objects/session_store.h"
#include "engine/search/remote_search.h"
#include "engine/search/session.h"

namespace orvex {
namespace {

constexpr Site query_site{1141};
constexpr Site start_site{1190};

enum Argument { handles_argument = 2, count_argument = 3, query_argument = 6 };

// Takes the setting only between 1 and 0x100000, and raises small values to the minimum: 1000
// gives 0x4800, while 0 and 0x200000 both give 0xFC00.
std::size_t work_area_size(const ApiSettings& settings) {
  constexpr std::int32_t smallest = 0x4800;
  constexpr std::int32_t usual = 0xFC00;
  constexpr std::int32_t largest = 0x100000;
  const std::int32_t asked = settings.search_work_area;
  return asked < 1 || asked > largest ? usual : std::max(asked, smallest);
}

std::optional<std::string> text_of_stream(ZRFILE* stream) {
  if (!stream) return std::nullopt;
  std::string text = read_rest(stream);
  // The stream is asked after the read, so that text cut short by an error is not taken for the
  // whole query.
  return stream->failed() ? std::nullopt : std::optional(std::move(text));
}

// Nothing means failure, while an empty string is a valid result: a search without a query matches
// none of the cases and gets one from the last line.
std::optional<std::string> text_of_query(ZRAPIH* api, const Query& query) {
  if (const auto* file = std::get_if<QueryFile>(&query))
    return text_of_stream(zrfsopn(api, file->path).get());
  if (const auto* stream = std::get_if<ZRFILE*>(&query)) return text_of_stream(*stream);
  if (const auto* stored = std::get_if<StoredQuery>(&query)) {
    const int object = zrmfosch(session_store(api), stored->name, ObjectType::host_string);
    return object < 0 ? std::nullopt : read_object(session_store(api), object);
  }
  const auto* given = std::get_if<QueryText>(&query);
  return given ? given->text : "";
}

Error refusal_of(const ZRBOOK& book, const ZRSEARCH& search) {
  if (search.has_query && !book.flags.has(BookFlag::searchable)) return Error::not_indexed;
  const bool cannot_count =
      book.flags.has(BookFlag::has_tree) && search.has(SearchFlag::count_only);
  return cannot_count ? Error::unsupported : Error::none;
}

// One sub-search for each connection, the local one first.
bool share_out_collections(ZRSEARCH& search) {
  // Each element has three states: empty for a `none` handle, null for a local collection,
  // otherwise the server's connection.
  std::vector<std::optional<ZRNFB*>> connections;
  for (const ZRBHANDLE handle : search.collections) {
    auto& connection = connections.emplace_back();
    if (handle == ZRBHANDLE::none) continue;
    const Pinned<ZRBOOK> book(search.api, handle, start_site);
    const Error error = book ? refusal_of(*book, search) : Error::bad_handle;
    if (error != Error::none) return reject(search.api, error, start_site);
    connection = book->connection;
  }
  auto& subs = search.sub_searches;
  // Added before the loop, so that the local part has index 0 wherever its collections stand.
  // Handles on server A, here, and on A again give served_by 1, 0, 1; with no local collection the
  // first server gets index 0.
  if (std::ranges::count(connections, std::optional<ZRNFB*>(nullptr)) > 0) subs.emplace_back();
  for (const auto& connection : connections) {
    const std::size_t index =
        connection ? std::ranges::find(subs, *connection, &SubSearch::connection) - subs.begin()
                   : 0;
    if (connection && index == subs.size()) subs.push_back({*connection});
    // A `none` handle gets 0 merely to keep served_by parallel to collections; is_local tests the
    // handle before it uses the index.
    search.served_by.push_back(index);
  }
  return true;
}

bool make_room_for_search(ZRAPIH* api) {
  if (!ensure_session_store(api)) return false;
  if (!api->state.find<SearchSession>()) {
    if (api->settings.flags.has(ApiFlag::light))
      return reject(api, Error::not_available, start_site);
    if (zrsiinit(api) != 0) return false;
  }
  const auto& active = zrshvecp(api).active;
  if (active.size() == SearchTable::capacity) return reject(api, Error::busy, start_site);
  const auto is_at_work = [](const auto& search) { return search->local.has_value(); };
  // This holds back a purely remote search too, since launch gives every search local work for a
  // while.
  return std::ranges::none_of(active, is_at_work) || reject(api, Error::busy, query_site);
}

// Reads and pre-processes the query.
bool zrsiqbeg(ZRSEARCH& search, const Query& query) {
  const auto text = text_of_query(search.api, query);
  auto prepared =
      text ? zrqpproc(search.api, *text, search.collections, search.temporary_lists) : std::nullopt;
  if (!prepared) return false;
  // Needed even when all collections are remote, because launch takes the servers' query text from
  // here.
  search.local = LocalWork{std::move(*prepared), work_area_size(search.api->settings)};
  return true;
}

// Creates the result list, for a search that keeps one.
bool zrsiropn(ZRSEARCH& search) {
  if (search.flags.has_any(SearchFlag::count_only | SearchFlag::unlisted)) return true;
  // A negative result becomes 0, the mark for no list, so withdraw will not try to delete one.
  search.list_id = std::max(create_result_list(session_store(search.api)), 0);
  return search.list_id != 0;
}

bool count_uses(ZRSEARCH& search) {
  // The loop counter is also the record of what was taken. If the second of three collections
  // fails, `uses` stays at 1 and withdraw gives back just the first.
  for (; search.uses < search.collections.size(); ++search.uses) {
    const ZRBHANDLE collection = search.collections[search.uses];
    if (collection != ZRBHANDLE::none && zrbhuinc(search.api, collection) != 0) return false;
  }
  return true;
}

bool launch(ZRSEARCH& search, const Query& query, std::int32_t remote_value) {
  if (!zrsiqbeg(search, query) || !zrsiropn(search) ||
      !start_remote_searches(search, search.local->query.remote_text, remote_value)) {
    return false;
  }
  // The first sub-search has a connection only when no collection is local. Dropping the local
  // work lets another search start, but it must wait until remote_text has been used.
  if (search.sub_searches.front().connection) search.local.reset();
  return count_uses(search);
}

int check_arguments(ZRAPIH* api, std::span<const ZRBHANDLE> collections, const Query& query,
                    int reserved) {
  const auto* file = std::get_if<QueryFile>(&query);
  const auto* stream = std::get_if<ZRFILE*>(&query);
  if ((file && file->path.empty()) || (stream && !*stream)) {
    return refuse_argument(api, query_argument, start_site);
  }
  if (collections.empty() || collections.size() > most_searched_collections) {
    return refuse_argument(api, count_argument, start_site);
  }
  if (reserved != 0) return fail(api, Error::unsupported, start_site);
  const bool all_empty =
      std::ranges::count(collections, ZRBHANDLE::none) == std::ssize(collections);
  // Some handles may be `none`, but not all of them.
  return all_empty ? refuse_argument(api, handles_argument, start_site) : 0;
}

}  // namespace

// `search` stays null unless the result is 0. A failure before the record enters the table just
// lets the record go; after that, abandon has to undo the start.
int zrshstrt(ZRAPIH* api, std::span<const ZRBHANDLE> collections, std::int32_t hit_limit,
             Flags<SearchFlag> flags, const Query& query, int reserved, std::int32_t remote_value,
             ZRSEARCH*& search) {
  search = nullptr;
  if (!api) return no_context;
  if (const int refused = check_arguments(api, collections, query, reserved)) return refused;

  auto record = std::make_unique<ZRSEARCH>(api);
  record->collections.assign(collections.begin(), collections.end());
  record->flags = flags;
  record->has_query = !std::holds_alternative<std::monostate>(query);
  // A limit of 0 or less leaves the default, no_document.
  if (hit_limit > 0) record->hit_limit = hit_limit;
  // The collections are checked first, so a refused handle does not cause a session to be opened.
  if (!share_out_collections(*record) || !make_room_for_search(api)) return -1;

  // Entered before the launch because withdraw finds a search through the table. The table holds
  // pointers, so `started` stays valid when the vector grows.
  ZRSEARCH& started = *zrshvecp(api).active.emplace_back(std::move(record));
  if (!launch(started, query, remote_value)) return abandon(started);
  search = &started;
  return 0;
}

}  // namespace orvex
