// Searching: start a search, resume it until it is complete, read its hits, close it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "engine/base/handles.h"
#include "engine/base/stream.h"

namespace orvex {

inline constexpr std::size_t most_searched_collections = 16;
using HitCounts = std::array<std::int32_t, most_searched_collections>;

/// A search. The engine owns it, until it is closed or a call to resume it fails.
struct ZRSEARCH;

struct QueryFile {
  std::string path;
};
struct QueryText {
  std::string text;
};
/// A host string of the session store.
struct StoredQuery {
  std::string name;
};
/// Without a query every document is a hit. A stream is read to its end and left open.
using Query = std::variant<std::monostate, QueryFile, QueryText, StoredQuery, ZRFILE*>;

enum class SearchFlag : std::uint32_t {
  /// A query that cannot be run completes the search with that status; nor is finding nothing an
  /// error.
  errors_as_status = 0x0080,
  count_only = 0x0400,
  may_spill = 0x0800,
  may_find_nothing = 0x1000,
  /// No query will name this search's result list, so neither it nor word positions are stored.
  unlisted = 0x10000,
};
AVERIN_FLAG_BITS(SearchFlag);

inline constexpr std::int32_t no_hit_limit = 0;

/// Starts a search over up to 16 open collections; empty handles are passed over. `reserved` must
/// be 0, and `remote_value` goes unchanged to remote servers.
int zrshstrt(ZRAPIH* api, std::span<const ZRBHANDLE> collections, std::int32_t hit_limit,
             Flags<SearchFlag> flags, const Query& query, int reserved, std::int32_t remote_value,
             ZRSEARCH*& search);

struct ZRSSTAT {
  std::int32_t total_hits = 0;
  HitCounts hits{};
  std::int32_t highest_document = 0;
  std::int32_t collection_count = 0;
  std::int32_t current_collection = -1;
  /// The call had nothing to do: wait a little before the next.
  bool idle = false;
};

enum class Resume { go_on, finish_with_what_there_is };
inline constexpr int no_time_limit = -1;

/// Works for a slice of time, in milliseconds; 0 is a second. 1 when the search is complete, 0
/// while work remains. A negative result also ends the search.
int zrshresm(ZRAPIH* api, ZRSEARCH* search, int slice, Resume how, ZRSSTAT& status);

enum class SearchItem {
  collection_count = 1,
  size = 4,
  completion_status = 8,
  total_hits = 16,
  highest_document = 32,
  current_collection = 64,
  /// One value for each collection. After a failed query the first is the error's sub-code.
  hits = 128,
};

/// Gets an item into the first of `values`, or for `hits` into as many as there are collections.
int zrshgi(ZRAPIH* api, ZRSEARCH* search, SearchItem item, std::span<std::int32_t> values);

/// The document of the hit at a position, counted from 0, and its collection's index. The largest
/// number past the end; 0 on failure.
std::int32_t zrshgf(ZRAPIH* api, ZRSEARCH* search, std::int32_t position, std::size_t& collection);
/// The rank, or the packed date, of the hit last fetched.
int zrshgw(ZRAPIH* api, ZRSEARCH* search, std::int32_t& weight);

/// Which sub-search holds the hit at a position. `number` is the position of a local hit and the
/// ordinal of a remote one or, with the result 1, its data reference.
int zrsbnode(ZRSEARCH* search, std::int32_t position, std::size_t& sub_search, std::int32_t& number,
             std::size_t& collection);

/// The id by which the stored-list operator of a later query names this search's hits.
int result_list_id(const ZRSEARCH* search);

/// Closes a search. `status` is for remote servers.
int zrshcl(ZRAPIH* api, ZRSEARCH* search, int status);

/// Create and end the context's search session, unless that has been done. A remote collection
/// needs none.
int zrshin(ZRAPIH* api, ZRBHANDLE collection);
int zrshte(ZRAPIH* api);

}  // namespace orvex
