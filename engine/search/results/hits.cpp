#include "engine/search/results/hits.h"

#include <sys/mman.h>

#include <algorithm>
#include <utility>

namespace orvex {

namespace {

// Selecting the best costs about as much as sorting a short list.
constexpr std::size_t least_worth_selecting = 4096;

// A common word makes a hit of nearly every document. Room that is not yet filled costs nothing,
// while each move to a larger block fills new memory and copies the old.
template <typename Items>
void make_room_in(Items& items, std::size_t wanted = 0) {
  constexpr std::size_t growth = 4;
  items.reserve(std::max({wanted, items.size() * growth, std::size_t{16}}));
}

// Each page of fresh memory is otherwise given to the process by a fault of its own as it is first
// written, and a common word fills a thousand pages with hits that wait. Asked for in steps that
// grow with what is filled, they come at less than half the cost, and a rare word asks for little.
// Where the system cannot, each page comes as it did.
template <typename Items>
std::size_t make_ready(Items& items, std::size_t ready, std::size_t wanted) {
  using Item = typename Items::value_type;
  constexpr std::size_t page = 4096;
  constexpr std::size_t largest_step = 16 * page / sizeof(Item);
  const std::size_t step = std::clamp(ready, page / sizeof(Item), largest_step);
  const std::size_t upto = std::min(items.capacity(), std::max(wanted, ready + step));
#if defined(MADV_POPULATE_WRITE)
  const auto first = reinterpret_cast<std::uintptr_t>(items.data() + ready);
  const auto last = reinterpret_cast<std::uintptr_t>(items.data() + upto);
  const std::uintptr_t from = (first + page - 1) & ~(page - 1);
  const std::uintptr_t to = last & ~(page - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
  return upto;
}

// Each key goes with the complement of its hit's place, so that no two are equal and, of equal
// keys, the hit found first sorts first.
std::uint64_t numbered_key(std::uint32_t key, std::size_t place) {
  return std::uint64_t{key} << 32 | ~static_cast<std::uint32_t>(place);
}

std::vector<std::uint64_t> numbered_keys(std::span<const Hit> hits) {
  std::vector<std::uint64_t> keys(hits.size());
  for (std::size_t place = 0; place < hits.size(); ++place)
    keys[place] = numbered_key(hits[place].key, place);
  return keys;
}

std::size_t place_of(std::uint64_t numbered_key) {
  return ~static_cast<std::uint32_t>(numbered_key);
}

// Long lists are sorted by number. The hits are then moved along the cycles of that order, which
// takes a third of the memory of a sorted copy; fresh memory is slow to touch.
void sort_by_key(std::span<Hit> hits) {
  constexpr std::size_t few = 256;
  if (hits.size() < few) {
    std::ranges::stable_sort(hits, std::greater{}, &Hit::key);
    return;
  }
  std::vector<std::uint64_t> order = numbered_keys(hits);
  std::ranges::sort(order, std::greater{});
  std::vector<bool> placed(hits.size());
  for (std::size_t first = 0; first < hits.size(); ++first) {
    if (placed[first]) continue;
    const Hit moved = hits[first];
    std::size_t place = first;
    for (std::size_t from; (from = place_of(order[place])) != first; place = from) {
      hits[place] = hits[from];
      placed[place] = true;
    }
    hits[place] = moved;
    placed[place] = true;
  }
}

// The numbered keys of the best `count` of so many hits, the best first. The best are kept in a
// small heap whose top is the least of them, and which most hits do not pass.
template <typename KeyAt>
std::vector<std::uint64_t> best_of(std::size_t total, std::size_t count, KeyAt key_at) {
  std::vector<std::uint64_t> best;
  best.reserve(count);
  std::size_t place = 0;
  for (; place < total && best.size() < count; ++place) {
    best.push_back(numbered_key(key_at(place), place));
    std::ranges::push_heap(best, std::greater{});
  }
  if (best.empty()) return best;
  // A later hit beats the least of the best only by a higher key: of equal keys, the one found
  // first is the better.
  for (std::uint32_t least = best.front() >> 32; place < total; ++place) {
    const std::uint32_t key = key_at(place);
    if (key <= least) continue;
    std::ranges::pop_heap(best, std::greater{});
    best.back() = numbered_key(key, place);
    std::ranges::push_heap(best, std::greater{});
    least = best.front() >> 32;
  }
  std::ranges::sort(best, std::greater{});
  return best;
}

// Puts the best `count` hits first, in order, and the others after them as they came. A common word
// makes a hit of most documents, of which a reader sees the first page.
void put_best_first(std::vector<Hit>& hits, std::size_t count) {
  const std::vector<std::uint64_t> best =
      best_of(hits.size(), count, [&hits](std::size_t place) { return hits[place].key; });
  if (best.empty()) return;
  std::vector<Hit> chosen(best.size());
  std::vector<std::size_t> places(best.size());
  for (std::size_t rank = 0; rank < best.size(); ++rank) {
    places[rank] = place_of(best[rank]);
    chosen[rank] = hits[places[rank]];
  }
  std::ranges::sort(places);
  // From the back, so that no hit is overwritten before it is moved. Those after the last chosen
  // stay where they are: where all ranks are equal, the best are the first.
  std::size_t to = places.empty() ? 0 : places.back() + 1;
  auto next_chosen = places.rbegin();
  for (std::size_t from = to; from-- > 0;) {
    if (next_chosen != places.rend() && *next_chosen == from) {
      ++next_chosen;
    } else {
      hits[--to] = hits[from];
    }
  }
  std::ranges::copy(chosen, hits.begin());
}

}  // namespace

std::int32_t ZRHIT::value() const {
  return static_cast<std::int32_t>((key & inverted_bit ? ~key : key) & value_bits);
}

void HitList::grow() { make_room_in(hits); }

void HitList::add_now(const HitForm& form, std::int32_t document, std::int32_t value,
                      std::span<const PositionRecord> found_at) {
  if (!waiting_.empty()) stop_waiting();
  if (hits.size() == hits.capacity()) grow();
  Hit hit;
  hit.flags = form.flags;
  hit.set_ordinal(hits.size());
  hit.key = form.key_of(value);
  hit.document = form.part.numbered(document);
  hit.first_position = static_cast<std::uint32_t>(positions.size());
  hit.position_count = static_cast<std::uint32_t>(found_at.size());
  hits.push_back(hit);
  positions.insert(positions.end(), found_at.begin(), found_at.end());
}

void HitList::add_listed(std::size_t collection, std::int32_t document) {
  zrsrwcid({collection}, document, {}, 0, {});
  hits.back().key = collection << ZRHIT::group_shift;
}

void HitList::let_hits_wait(std::size_t expected) {
  // So short a list is sorted whole, and its hits would only be made twice.
  if (expected < least_worth_selecting) return;
  waits_ = true;
  if (runs_.empty()) runs_.push_back({0, no_flags});
  waiting_.reserve(expected);
  ready_ = waiting_.size();
}

// A new part of the search begins a run; growing is left to the vector.
void HitList::grow_waiting(std::uint32_t flags, std::size_t count) {
  if (runs_.back().flags != flags) {
    if (runs_.back().first == waiting_.size()) {
      runs_.back().flags = flags;
    } else {
      runs_.push_back({waiting_.size(), flags});
    }
  }
  const std::size_t wanted = waiting_.size() + count;
  if (wanted <= ready_) return;
  if (wanted > waiting_.capacity()) {
    make_room_in(waiting_, wanted);
    // What was copied to the new block is written already.
    ready_ = waiting_.size();
  }
  ready_ = make_ready(waiting_, ready_, wanted);
}

Hit HitList::hit_of(std::size_t place, std::uint32_t flags) const {
  Hit hit;
  hit.flags = flags;
  hit.set_ordinal(hits.size());
  hit.key = waiting_[place].key;
  hit.document = waiting_[place].document;
  hit.first_position = static_cast<std::uint32_t>(positions.size());
  return hit;
}

std::uint32_t HitList::flags_of(std::size_t place) const {
  return std::prev(std::ranges::upper_bound(runs_, place, {}, &Run::first))->flags;
}

void HitList::stop_waiting() {
  if (waiting_.empty()) return;
  hits.reserve(size());
  auto next_taken = taken_.begin();
  auto run = runs_.begin();
  for (std::size_t place = 0; place < waiting_.size(); ++place) {
    while (std::next(run) != runs_.end() && std::next(run)->first <= place) ++run;
    if (next_taken != taken_.end() && *next_taken == place) {
      ++next_taken;
      continue;
    }
    hits.push_back(hit_of(place, run->flags));
  }
  waiting_ = {};
  ready_ = 0;
  taken_ = {};
  runs_ = {{0, no_flags}};
}

// The best become hits, in their order; the others wait on, as they came.
void HitList::take_best_waiting(std::size_t count) {
  const std::vector<std::uint64_t> best =
      best_of(waiting_.size(), count, [this](std::size_t place) { return waiting_[place].key; });
  hits.reserve(best.size());
  for (const std::uint64_t numbered : best) {
    const std::size_t place = place_of(numbered);
    hits.push_back(hit_of(place, flags_of(place)));
    taken_.push_back(place);
  }
  std::ranges::sort(taken_);
}

void HitList::zrsrsort(std::size_t limit, std::size_t first_wanted) {
  in_place_ = SIZE_MAX;
  const std::size_t count = size();
  if (count <= limit && count >= least_worth_selecting && first_wanted < count / 2) {
    if (hits.empty()) {
      take_best_waiting(first_wanted);
    } else {
      stop_waiting();
      put_best_first(hits, first_wanted);
    }
    in_place_ = first_wanted;
  } else {
    stop_waiting();
    sort_by_key(hits);
    hits.resize(std::min(hits.size(), limit));
  }
  for (std::size_t place = 0; place < std::min(hits.size(), in_place_); ++place)
    hits[place].set_ordinal(place);
}

void HitList::finish_order() {
  stop_waiting();
  if (in_place_ >= hits.size()) return;
  sort_by_key(std::span(hits).subspan(in_place_));
  for (std::size_t place = in_place_; place < hits.size(); ++place) hits[place].set_ordinal(place);
  in_place_ = SIZE_MAX;
}

}  // namespace orvex
