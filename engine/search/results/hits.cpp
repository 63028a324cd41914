#include "engine/search/results/hits.h"

#include <algorithm>
#include <utility>

namespace orvex {

namespace {

// Each key goes with the complement of its hit's place, so that no two are equal and, of equal
// keys, the hit found first sorts first.
std::uint64_t numbered_key(const Hit& hit, std::size_t place) {
  return std::uint64_t{hit.key} << 32 | ~static_cast<std::uint32_t>(place);
}

std::vector<std::uint64_t> numbered_keys(std::span<const Hit> hits) {
  std::vector<std::uint64_t> keys(hits.size());
  for (std::size_t place = 0; place < hits.size(); ++place)
    keys[place] = numbered_key(hits[place], place);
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

// Puts the best `count` hits first, in order, and the others after them as they came. A common word
// makes a hit of most documents, of which a reader sees the first page. The best are kept in a
// small heap whose top is the least of them, and which most hits do not pass.
void put_best_first(std::vector<Hit>& hits, std::size_t count) {
  const std::span<const Hit> all(hits);
  std::vector<std::uint64_t> best;
  best.reserve(count);
  std::size_t place = 0;
  for (; place < all.size() && best.size() < count; ++place) {
    best.push_back(numbered_key(all[place], place));
    std::ranges::push_heap(best, std::greater{});
  }
  if (best.empty()) return;
  // A later hit beats the least of the best only by a higher key: of equal keys, the one found
  // first is the better.
  for (std::uint32_t least = best.front() >> 32; place < all.size(); ++place) {
    if (all[place].key <= least) continue;
    std::ranges::pop_heap(best, std::greater{});
    best.back() = numbered_key(all[place], place);
    std::ranges::push_heap(best, std::greater{});
    least = best.front() >> 32;
  }
  std::ranges::sort(best, std::greater{});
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

// A common word makes a hit of nearly every document. Room that is not yet filled costs nothing,
// while each move to a larger block fills new memory and copies the old.
void HitList::grow() {
  constexpr std::size_t growth = 4;
  hits.reserve(std::max<std::size_t>(hits.size() * growth, 16));
}

void HitList::append_positions(std::span<const PositionRecord> found_at) {
  positions.insert(positions.end(), found_at.begin(), found_at.end());
}

void HitList::add_listed(std::size_t collection, std::int32_t document) {
  zrsrwcid({collection}, document, {}, 0, {});
  hits.back().key = collection << ZRHIT::group_shift;
}

void HitList::zrsrsort(std::size_t limit, std::size_t first_wanted) {
  // Selecting costs about as much as sorting a short list.
  constexpr std::size_t least_worth_selecting = 4096;
  in_place_ = SIZE_MAX;
  if (hits.size() <= limit && hits.size() >= least_worth_selecting &&
      first_wanted < hits.size() / 2) {
    put_best_first(hits, first_wanted);
    in_place_ = first_wanted;
  } else {
    sort_by_key(hits);
    hits.resize(std::min(hits.size(), limit));
  }
  for (std::size_t place = 0; place < std::min(hits.size(), in_place_); ++place)
    hits[place].set_ordinal(place);
}

void HitList::finish_order() {
  if (in_place_ >= hits.size()) return;
  sort_by_key(std::span(hits).subspan(in_place_));
  for (std::size_t place = in_place_; place < hits.size(); ++place) hits[place].set_ordinal(place);
  in_place_ = SIZE_MAX;
}

}  // namespace orvex
