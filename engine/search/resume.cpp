// Doing the work of a search, a slice of time at a call.
#include "engine/base/objects/session_store.h"
#include "engine/search/remote_search.h"
#include "engine/search/session.h"
#include "engine/store/items.h"

namespace orvex {
namespace {

constexpr Site resume_site{1191};

// The local sub-search: collection by collection, and member by member in a set.
class LocalSearch {
 public:
  explicit LocalSearch(ZRSEARCH& search)
      : search_(search), work_(*search.local), api_(search.api) {}

  // Works until the slice is over or all is done.
  Progress zrsiswat(const TimeSlice& slice) {
    while (!search_.cut_by_limit && !search_.ended_early) {
      if (!work_.pass && !select_next()) break;
      if (!work_.pass && !zrsisbeg()) return Progress::failed;
      if (const Progress progress = zrsixwat(slice); progress != Progress::done) return progress;
      work_.pass.reset();
    }
    zrsirsrt();
    return Progress::done;
  }

 private:
  ZRBHANDLE listed() const { return search_.collections[search_.current_collection]; }

  bool select_next() {
    if (work_.member != ZRBHANDLE::none && zrppnxth(api_, listed(), work_.member) == 0) return true;
    work_.member = ZRBHANDLE::none;
    for (auto next = search_.current_collection + 1; next < std::ssize(search_.collections);
         ++next) {
      if (!search_.is_local(next)) continue;
      search_.current_collection = next;
      ZRBHANDLE first = listed();
      if (search_.has_query && zrppnxth(api_, listed(), first) == 0) work_.member = first;
      return true;
    }
    return false;
  }

  // Begins the collection that is selected.
  bool zrsisbeg() {
    const Pinned<ZRBOOK> set(api_, listed(), resume_site);
    const Pinned<ZRBOOK> book(api_, work_.member != ZRBHANDLE::none ? work_.member : listed(),
                              resume_site);
    if (!set || !book) return reject(api_, Error::bad_handle, resume_site);
    work_.part = {static_cast<std::size_t>(search_.current_collection), book->member_index,
                  set->hash_bits};
    if (!search_.has_query) {
      work_.pass = zrsicbeg(*book, work_.part.collection);
    } else if (OpenIndex* files = api_->state.get<SearchSession>().files.open(*book)) {
      const auto spill = static_cast<PostingsBuffers::Spill>(search_.has(SearchFlag::may_spill));
      const ZRBHANDLE of_set = work_.member != ZRBHANDLE::none ? listed() : ZRBHANDLE::none;
      std::int32_t highest_record = 0;
      if (highest_named_document(api_, book->handle, highest_record, of_set) != 0) return false;
      work_.pass = zrsiawat(api_, *files, work_.query.text,
                            {work_.part, work_.work_area, spill, highest_record});
    }
    if (work_.pass && work_.pass->order.has_key()) work_.ordered = true;
    if (work_.pass && work_.ordered) make_room(work_.pass->documents());
    return work_.pass != nullptr;
  }

  // An ordered search keeps every hit until it sorts them, and a common word makes a hit of most
  // documents: room taken at once spares the copies and the fresh memory of growing step by step.
  // Room that is never filled is never touched, but for the huge pages of a large room, each of
  // which comes whole. The query's words bound the room. Later collections grow the list as it
  // fills.
  void make_room(std::size_t documents) {
    constexpr std::size_t most_room = std::size_t{1} << 20;
    HitList& list = search_.list;
    if (list.size() > 0 || search_.has(SearchFlag::count_only)) return;
    const std::size_t room = std::min(documents, most_room);
    if (search_.has(SearchFlag::unlisted) && reads_in_order()) {
      list.let_hits_wait(room);
    } else {
      list.hits.reserve(room);
    }
  }

  // Hits that are neither stored nor merged are read from the best on, and seldom all of them.
  bool reads_in_order() const {
    return search_.list_id == 0 && !search_.sub_searches.back().connection;
  }

  // Collects its hits.
  Progress zrsixwat(const TimeSlice& slice) {
    // The best hits may come last, so an ordered search is cut only when it is sorted.
    Collecting work{search_.list,
                    work_.part,
                    work_.ordered ? no_document : search_.hit_limit - local_hits(),
                    search_.has(SearchFlag::count_only),
                    !search_.has(SearchFlag::unlisted),
                    search_.highest_document};
    const Progress progress = work_.pass->collect(work, slice);
    search_.counts[work_.part.collection] += work.added;
    search_.highest_document = work.highest_document;
    search_.cut_by_limit = search_.cut_by_limit || work.cut;
    return progress;
  }

  std::int32_t local_hits() const {
    std::int32_t hits = 0;
    for (std::size_t i = 0; i < search_.collections.size(); ++i)
      hits += search_.is_local(i) ? search_.counts[i] : 0;
    return hits;
  }

  // Ends the local work, and sorts the hits if the query orders them.
  void zrsirsrt() {
    const bool may_be_empty =
        search_.flags.has_any(SearchFlag::errors_as_status | SearchFlag::may_find_nothing);
    SubSearch& local = search_.sub_searches.front();
    local.status = 1;
    local.completion = local_hits() > 0 || may_be_empty ? SubSearch::ran : SubSearch::unsorted;
    if (!work_.ordered || search_.has(SearchFlag::count_only)) return;

    const std::size_t found = search_.list.size();
    if (std::cmp_greater(found, search_.hit_limit)) search_.cut_by_limit = true;
    // A list of hits shows a few hundred at most.
    constexpr std::size_t first_page = 500;
    search_.list.zrsrsort(search_.hit_limit, reads_in_order() ? first_page : SIZE_MAX);
    // Each collection has counted its hits. Only those that the limit cut off change the counts.
    if (search_.list.size() == found) return;
    for (std::size_t i = 0; i < search_.collections.size(); ++i) {
      if (search_.is_local(i)) search_.counts[i] = 0;
    }
    for (const Hit& hit : search_.list.hits) ++search_.counts[hit.collection()];
  }

  ZRSEARCH& search_;
  LocalWork& work_;
  ZRAPIH* api_;
};

bool complete(ZRSEARCH& search) {
  const auto& subs = search.sub_searches;
  const auto did_not_run = [](const SubSearch& sub) { return sub.completion != SubSearch::ran; };
  const bool merges =
      subs.back().connection && !search.has(SearchFlag::count_only) &&
      !(search.has(SearchFlag::errors_as_status) && std::ranges::any_of(subs, did_not_run));
  if (merges || search.list_id != 0) search.list.finish_order();
  if (merges && !merge_remote_results(search)) return false;
  if (search.list_id != 0 && write_result_list(session_store(search.api), search.list_id,
                                               search.collections, search.list) != 0) {
    return false;
  }
  search.complete = true;
  return zrqcbd(search.api, search.temporary_lists) == 0;
}

// 1 when the search is complete, 0 when it is not, or a failure.
int advance(ZRSEARCH& search, int slice, Resume how, bool& idle) {
  if (search.complete) return 1;
  const bool hurries = how == Resume::finish_with_what_there_is;
  const RemoteWait wait{slice < 0, hurries && !search.ended_early};
  if (const int result = poll_sub_searches(search, wait, idle); result != 0) return result;
  search.ended_early = search.ended_early || hurries;

  if (search.local) {
    idle = false;
    const Progress progress =
        LocalSearch(search).zrsiswat(TimeSlice(search.api, hurries ? no_time_limit : slice));
    if (progress == Progress::failed) return -1;
    if (progress == Progress::done) search.local.reset();
  }
  if (std::ranges::any_of(search.sub_searches, &SubSearch::is_running)) return 0;
  return complete(search) ? 1 : -1;
}

// A complete search leaves in the error state why it may lack hits.
int conclude(ZRSEARCH& search, Resume how) {
  ZRAPIH* api = search.api;
  zrecall(api);
  if (search.ended_early) zreserr(api, Error::interrupted, resume_site);
  if (search.cut_by_limit || search.has(SearchFlag::may_spill))
    zreserr(api, Error::busy, resume_site);
  if (search.total_hits() > 0 || search.has(SearchFlag::errors_as_status)) return 1;

  if (how == Resume::go_on) {
    const bool unsorted =
        std::ranges::count(search.sub_searches, SubSearch::unsorted, &SubSearch::completion) > 0;
    zreserr(api, unsorted ? Error::no_hits_to_sort : Error::no_hits, resume_site);
    return search.has(SearchFlag::may_find_nothing) ? 1 : -1;
  }
  if (!search.has(SearchFlag::may_find_nothing)) {
    const ErrorKeeper keeper(api);
    FirstFailure ignored(api);
    if (auto withdrawn = withdraw(api, &search, ignored))
      zrshvecp(api).retired.push_back(std::move(withdrawn));
  }
  return 1;
}

bool takes_error_as_status(ZRSEARCH& search) {
  const Error error = zregerr(search.api);
  if (!search.has(SearchFlag::errors_as_status) ||
      (error != Error::work_area_exhausted && error != Error::bad_query)) {
    return false;
  }
  search.sub_searches.front().completion = static_cast<std::int16_t>(error);
  search.counts.front() = zregsub(search.api);
  search.list = {};
  search.local.reset();
  search.complete = true;
  zrqcbd(search.api, search.temporary_lists);
  zrecall(search.api);
  return true;
}

}  // namespace

int zrshresm(ZRAPIH* api, ZRSEARCH* search, int slice, Resume how, ZRSSTAT& status) {
  if (!api) return no_context;
  if (!search) return refuse_argument(api, 2, resume_site);
  status.idle = true;
  int result = advance(*search, slice, how, status.idle);
  if (result == 1) result = conclude(*search, how);
  if (result < 0 && takes_error_as_status(*search)) result = 1;
  status = {search->total_hits(),       search->counts,
            search->highest_document,   static_cast<std::int32_t>(search->collections.size()),
            search->current_collection, status.idle};
  if (result < 0) abandon(*search);
  return result;
}

}  // namespace orvex
