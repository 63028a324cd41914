// The search session, and the searches that are active in a context.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/base/pool.h"
#include "engine/search/collection_pass.h"
#include "engine/search/query/preprocessor.h"
#include "engine/search/search.h"
#include "engine/store/remote/notices.h"
#include "engine/store/upper_layers.h"

namespace orvex {

/// The part of a search that one engine does: this one, or a server's.
struct SubSearch {
  enum Completion : std::int16_t { ran = 0, unsorted = 1 };

  bool is_running() const { return status == 0; }

  ZRNFB* connection = nullptr;  ///< Null for the local one, which is the first.
  std::optional<std::int32_t> remote_id{};
  std::int32_t status = 0;  ///< Above 0: done. Below: failed.
  ZRERR error{};
  std::int32_t closing_value = 0;
  /// A `Completion`, or the error of a query that could not be run.
  std::int16_t completion = ran;
};

/// Where the local sub-search stands.
struct LocalWork {
  PreparedQuery query;
  std::size_t work_area = 0;
  /// The member of a set that was begun last, while there may be more.
  ZRBHANDLE member = ZRBHANDLE::none;
  ListPart part;
  std::unique_ptr<CollectionPass> pass;
  bool ordered = false;
};

struct ZRSEARCH : Echoed {
  explicit ZRSEARCH(ZRAPIH* context) : Echoed(context), api(context) {}

  bool has(SearchFlag flag) const { return flags.has(flag); }
  bool is_local(std::size_t collection) const {
    return collections[collection] != ZRBHANDLE::none &&
           !sub_searches[served_by[collection]].connection;
  }
  std::int32_t total_hits() const;
  /// Counts the list's hits anew.
  void recount();

  ZRAPIH* api;
  std::vector<ZRBHANDLE> collections;
  std::vector<std::size_t> served_by;
  std::vector<SubSearch> sub_searches;
  Flags<SearchFlag> flags;
  bool has_query = false;
  std::int32_t hit_limit = no_document;

  /// Nothing once the local work is over.
  std::optional<LocalWork> local;
  std::vector<int> temporary_lists;
  int list_id = 0;  ///< 0: it has none in the session store.
  HitList list;
  HitCounts counts{};
  std::int32_t current_collection = -1;
  std::int32_t highest_document = 0;
  std::optional<ZRHIT> last_fetched;

  bool complete = false;
  bool cut_by_limit = false;
  bool ended_early = false;
  /// Uses of the collections that it has counted.
  std::size_t uses = 0;
};

struct SearchSession {
  PoolId pool_item = PoolId::none;
  OpenIndexCache files;
};

/// The searches that are active. Only one at a time can have local work to do.
struct SearchTable {
  static constexpr std::size_t capacity = 16;

  std::vector<std::unique_ptr<ZRSEARCH>> active;
  /// Those that have left the table although their caller may still read them.
  std::vector<std::unique_ptr<ZRSEARCH>> retired;
};

/// The context's table of them.
inline SearchTable& zrshvecp(ZRAPIH* api) { return api->state.get<SearchTable>(); }

/// Create and end the session: `busy` when there is one, `not_open` when there is none.
int zrsiinit(ZRAPIH* api);
int zrsiterm(ZRAPIH* api);
/// Closes the files that the session keeps for a collection.
int zrsiccls(ZRAPIH* api, ZRBHANDLE collection);

/// Takes a search out of the table, and gives back its lists and its uses of collections. Null when
/// it was not there. `steps` learns of each failure.
std::unique_ptr<ZRSEARCH> withdraw(ZRAPIH* api, ZRSEARCH* search, FirstFailure& steps);

/// Ends a search that has failed, here and on the servers, keeping the error. Gives -1.
int abandon(ZRSEARCH& search);

/// What `zrapiini` installs for the collections to call.
std::unique_ptr<SearchLayer> make_search_layer();

}  // namespace orvex
