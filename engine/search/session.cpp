/*
 * Opens and ends a context's one search session, and withdraws searches from its table together
 * with what they hold. The session lives in the context's state next to that table, and is backed
 * by a charge on the pool. zrshin and zrshte wrap zrsiinit and zrsiterm so that a repeated call
 * still succeeds. A search that fails goes through abandon, which stops it and has withdraw
 * release its lists and collection uses.
 */
#include "engine/search/session.h"

#include <numeric>

#include "engine/base/objects/session_store.h"
#include "engine/search/remote_search.h"

namespace orvex {
namespace {

constexpr Site remote_check_site{40};
constexpr Site create_site{1139};
constexpr Site end_site{1140};
constexpr Site forget_site{1185};

// What a session is charged against the pool.
constexpr std::size_t session_cost = 516;
constexpr std::size_t cache_entry_cost = 24;

class InstalledSearchLayer final : public SearchLayer {
 public:
  int forget_collection(ZRAPIH* api, ZRBHANDLE collection) override {
    return zrsiccls(api, collection);
  }
  int read_progress(ZRAPIH* api, ZRNFB* connection) override { return zrnsinfo(api, connection); }
};

// 0 when the call worked or there was nothing for it to do.
int unless_done_already(ZRAPIH* api, int (*call)(ZRAPIH*), Error sign_of_it) {
  if (!api) return no_context;
  zrecall(api);
  // A second zrshin, for instance, makes zrsiinit fail with busy; that equals sign_of_it, so the
  // result is 0 and not the error's number.
  return call(api) == 0 || zregerr(api) == sign_of_it ? zrecall(api) : number_of(zregerr(api));
}

}  // namespace

std::int32_t ZRSEARCH::total_hits() const {
  // Added up in 64 bits, so that the clamp sees the true total before it is narrowed to 32.
  const std::int64_t total = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(total, 0, no_document));
}

void ZRSEARCH::recount() {
  counts = {};
  for (const Hit& hit : list.hits) ++counts[hit.collection()];
}

int zrsiinit(ZRAPIH* api) {
  if (!api) return no_context;
  if (api->state.find<SearchSession>()) return fail(api, Error::busy, create_site);
  PoolId item{};
  if (zrpmastk(zrpigph(api), session_cost + cache_entry_cost * api->settings.cache_entries, item) !=
      0) {
    return fail(api, Error::no_memory, create_site);
  }
  // The session comes into being only here, once the pool has granted the charge: 516 + 24 * 10 =
  // 756 for 10 cache entries.
  api->state.get<SearchSession>().pool_item = item;
  return 0;
}

int zrsiterm(ZRAPIH* api) {
  if (!api) return no_context;
  const auto* session = api->state.find<SearchSession>();
  if (!session) return fail(api, Error::not_open, end_site);
  for (const auto& search : zrshvecp(api).active) {
    if (!search->local) continue;
    search->local.reset();
    search->sub_searches.front().status = -1;
    search->sub_searches.front().error = {Error::not_open, 0, end_site};
  }
  // This destroys the retired searches, so a caller's pointer to one is valid no longer than the
  // session.
  zrshvecp(api).retired.clear();
  const bool freed = zrpnfstk(zrpigph(api), session->pool_item) >= 0;
  api->state.drop<SearchSession>();
  return freed ? 0 : -1;
}

int zrsiccls(ZRAPIH* api, ZRBHANDLE collection) {
  if (!api) return no_context;
  auto* session = api->state.find<SearchSession>();
  if (!session) return fail(api, Error::not_open, forget_site);
  session->files.forget(collection);
  return 0;
}

int zrshin(ZRAPIH* api, ZRBHANDLE collection) {
  if (api && collection != ZRBHANDLE::none) {
    const Pinned<ZRBOOK> book(api, collection, remote_check_site);
    if (!book || book->is_remote()) return book ? 0 : -1;
  }
  return unless_done_already(api, zrsiinit, Error::busy);
}

int zrshte(ZRAPIH* api) { return unless_done_already(api, zrsiterm, Error::not_open); }

std::unique_ptr<ZRSEARCH> withdraw(ZRAPIH* api, ZRSEARCH* search, FirstFailure& steps) {
  auto& active = zrshvecp(api).active;
  const auto entry = std::ranges::find(active, search, &std::unique_ptr<ZRSEARCH>::get);
  if (entry == active.end()) return nullptr;
  // Moved out first, because erasing the entry would otherwise destroy the search.
  auto withdrawn = std::move(*entry);
  active.erase(entry);

  search->local.reset();
  if (ZRMF* store = session_store(api)) {
    steps.check(zrqcbd(api, search->temporary_lists) == 0);
    if (search->list_id != 0) steps.check(zrsrodel(store, std::exchange(search->list_id, 0)) == 0);
  }
  // Covers only the handles that count_uses got through, so a start that failed halfway gives back
  // no more than it took.
  for (const ZRBHANDLE collection :
       std::span(search->collections).first(std::exchange(search->uses, 0))) {
    if (collection != ZRBHANDLE::none) steps.check(zrbhudec(api, collection) == 0);
  }
  return withdrawn;
}

int abandon(ZRSEARCH& search) {
  const ErrorKeeper keeper(search.api);
  FirstFailure ignored(search.api);
  zrsbkill(search);
  // The returned pointer is dropped, which destroys the search; neither this function nor its
  // caller may touch it afterwards.
  withdraw(search.api, &search, ignored);
  return -1;
}

std::unique_ptr<SearchLayer> make_search_layer() {
  return std::make_unique<InstalledSearchLayer>();
}

}  // namespace orvex
