// Reading what a search has found, and closing it.
#include "engine/base/objects/session_store.h"
#include "engine/search/remote_search.h"
#include "engine/search/session.h"

namespace orvex {
namespace {

constexpr Site close_site{329};
constexpr Site fetch_site{336};
constexpr Site item_site{367};
constexpr Site missing_site{884};
constexpr Site weight_site{1104};
constexpr Site unfinished_site{1649};

// The words that a search's state would take if it were saved.
std::int32_t saved_size(const ZRSEARCH& search) {
  constexpr std::size_t fixed = 7;
  constexpr std::size_t for_each_collection = 5;
  const SessionStore& store = session_store_state(search.api);
  // The stored path counts one less than its length, and the test for an empty one keeps the
  // unsigned subtraction from wrapping. With 2 collections, 1 sub-search and a path of 10
  // characters that is not temporary, the size is 7 + 5 * 2 + 1 + 9 = 27.
  const std::size_t path = store.temporary || store.path.empty() ? 0 : store.path.size() - 1;
  return static_cast<std::int32_t>(fixed + for_each_collection * search.collections.size() +
                                   search.sub_searches.size() + path);
}

std::optional<std::int32_t> single_item(const ZRSEARCH& search, SearchItem item) {
  switch (item) {
    case SearchItem::collection_count:
      return search.collections.size();
    case SearchItem::size:
      return saved_size(search);
    case SearchItem::completion_status:
      return search.sub_searches.front().completion;
    case SearchItem::total_hits:
      return search.total_hits();
    case SearchItem::highest_document:
      return search.highest_document;
    case SearchItem::current_collection:
      return search.current_collection;
    default:
      // `zrshgi` turns this into a bad argument. `hits` never gets here from there, since it fills
      // several values and is answered first.
      return std::nullopt;
  }
}

// Null with the error set when the hit cannot be read now.
const Hit* hit_at(ZRSEARCH& search, std::int32_t position) {
  if (!search.complete && search.sub_searches.back().connection) {
    zreserr(search.api, Error::unsupported, unfinished_site);
  } else if (position < 0 || position >= static_cast<std::int64_t>(search.list.size())) {
    zreserr(search.api, Error::no_result_list, missing_site);
  } else {
    // The order is finished only when a hit is asked for that is not in its final place yet, so
    // reading those that are costs no further sorting.
    if (!search.list.is_in_place(position)) search.list.finish_order();
    return &search.list.hits[position];
  }
  return nullptr;
}

}  // namespace

int zrshgi(ZRAPIH* api, ZRSEARCH* search, SearchItem item, std::span<std::int32_t> values) {
  if (!search) return refuse_argument(api, 1, item_site);
  if (values.empty()) return refuse_argument(api, 3, item_site);
  if (item == SearchItem::hits) {
    // The shorter of the two lengths decides: with 3 collections and room for 5 values, the last 2
    // keep what the caller had in them.
    std::copy_n(search->counts.begin(), std::min(values.size(), search->collections.size()),
                values.begin());
    return 0;
  }
  const auto value = single_item(*search, item);
  if (!value) return fail(api, Error::bad_argument, item_site);
  values.front() = *value;
  return 0;
}

std::int32_t zrshgf(ZRAPIH* api, ZRSEARCH* search, std::int32_t position, std::size_t& collection) {
  const bool is_bad_request = !search || position < 0;
  if (is_bad_request || search->has(SearchFlag::count_only)) {
    zreserr(api, is_bad_request ? Error::bad_argument : Error::counted_only, fetch_site);
    return 0;
  }
  // Forgotten before anything below can fail, so that `zrshgw` after a failed fetch reports an
  // error and not the weight of an earlier hit. A request refused above leaves the earlier hit in
  // place.
  search->last_fetched.reset();
  // Past the total is the normal end, with no error set. A position below the total may still lie
  // beyond the list; `hit_at` then sets an error and the result is 0.
  if (position >= search->total_hits()) return no_document;
  const Hit* hit = hit_at(*search, position);
  if (!hit) return 0;
  collection = hit->collection();
  const std::int32_t document =
      search->is_local(collection) ? hit->document : zrsbgcid(*search, *hit);
  if (document == 0) return 0;
  search->last_fetched = *hit;
  // These two steer the work for as long as there is any.
  if (search->complete) {
    search->current_collection = static_cast<std::int32_t>(collection);
    search->highest_document = document;
  }
  return document;
}

// Answers for the hit that `zrshgf` kept, so a successful fetch has to come first. `weight` is
// written only on success.
int zrshgw(ZRAPIH* api, ZRSEARCH* search, std::int32_t& weight) {
  if (!search) return refuse_argument(api, 1, weight_site);
  if (search->has(SearchFlag::count_only)) return fail(api, Error::counted_only, weight_site);
  if (!search->last_fetched) return fail(api, Error::bad_argument, weight_site);
  if (!search->last_fetched->has_key()) return fail(api, Error::no_sort_key, weight_site);
  weight = search->last_fetched->value();
  return 0;
}

// Returns -1 without a hit, 1 when `number` is the hit's data reference, and 0 otherwise. A remote
// hit whose ordinal has all of `ordinal_bits` set has no usable ordinal, hence the reference. For
// a local hit, `number` is simply the position asked for.
int zrsbnode(ZRSEARCH* search, std::int32_t position, std::size_t& sub_search, std::int32_t& number,
             std::size_t& collection) {
  const Hit* hit = search ? hit_at(*search, position) : nullptr;
  if (!hit) return -1;
  collection = hit->collection();
  sub_search = search->served_by[collection];
  const bool remote = !search->is_local(collection);
  const bool beyond_ordinals = remote && hit->ordinal() == ZRHIT::ordinal_bits;
  number = static_cast<std::int32_t>(beyond_ordinals ? hit->data_reference : hit->ordinal());
  if (!remote) number = position;
  return beyond_ordinals ? 1 : 0;
}

int result_list_id(const ZRSEARCH* search) { return search->list_id; }

int zrshcl(ZRAPIH* api, ZRSEARCH* search, int status) {
  if (!api) return no_context;
  FirstFailure steps(api);
  // `steps` goes through both stages, and its result is what the caller gets. When nothing is
  // withdrawn, no remote search is closed.
  const auto closed = withdraw(api, search, steps);
  if (!closed) return fail(api, Error::bad_argument, close_site);
  close_remote_searches(*closed, status, steps);
  return steps.result();
}

}  // namespace orvex
