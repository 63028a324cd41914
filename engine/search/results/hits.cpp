#include "engine/search/results/hits.h"

#include <algorithm>
#include <array>
#include <utility>

namespace orvex {

namespace {

// A byte of the keys at a time, the lowest first, each pass keeping the order of the one before;
// a byte that all the keys share needs no pass. Long lists are sorted so, as the whole list is
// ordered even when few of it are wanted.
void sort_by_key_bytes(std::vector<Hit>& hits) {
  constexpr std::size_t values = 256;
  constexpr std::size_t few = 256;
  if (hits.size() < few) {
    std::ranges::stable_sort(hits, std::greater{}, &Hit::key);
    return;
  }
  const auto place = [](const Hit& hit, int shift) {
    return values - 1 - (hit.key >> shift & 0xFF);
  };
  std::vector<Hit> sorted(hits.size());
  for (int shift = 0; shift < 32; shift += 8) {
    std::array<std::size_t, values> starts{};
    for (const Hit& hit : hits) ++starts[place(hit, shift)];
    if (std::ranges::find(starts, hits.size()) != starts.end()) continue;
    std::size_t start = 0;
    for (std::size_t& count : starts) start += std::exchange(count, start);
    for (const Hit& hit : hits) sorted[starts[place(hit, shift)]++] = hit;
    hits.swap(sorted);
  }
}

}  // namespace

void ZRHIT::set_ordinal(std::size_t ordinal) {
  flags = (flags & ~ordinal_bits) | std::min<std::size_t>(ordinal, ordinal_bits);
}

std::int32_t ZRHIT::value() const {
  return static_cast<std::int32_t>((key & inverted_bit ? ~key : key) & value_bits);
}

void HitList::zrsrwcid(ListPart part, std::int32_t document, const ResultOrder& order,
                       std::int32_t value, std::span<const PositionRecord> found_at) {
  // A common word makes a hit of nearly every document. Room that is not yet filled costs nothing,
  // while each move to a larger block fills new memory and copies the old.
  constexpr std::size_t growth = 4;
  if (hits.size() == hits.capacity()) hits.reserve(std::max<std::size_t>(hits.size() * growth, 16));
  Hit& hit = hits.emplace_back();
  hit.flags = part.collection << ZRHIT::collection_shift;
  hit.flags |= (part.member & ZRHIT::index_bits) << ZRHIT::member_shift;
  hit.set_ordinal(hits.size() - 1);
  if (order.has_key()) {
    hit.flags |= ZRHIT::has_key_bit;
    hit.key = ZRHIT::group_bits - ((order.grouped ? part.collection : 0) << ZRHIT::group_shift);
    hit.key |= order.ascending ? ZRHIT::inverted_bit | (ZRHIT::value_bits - value) : value;
  }
  hit.document = part.numbered(document);
  hit.first_position = static_cast<std::uint32_t>(positions.size());
  hit.position_count = static_cast<std::uint32_t>(found_at.size());
  if (!found_at.empty()) positions.insert(positions.end(), found_at.begin(), found_at.end());
}

void HitList::add_listed(std::size_t collection, std::int32_t document) {
  zrsrwcid({collection}, document, {}, 0, {});
  hits.back().key = collection << ZRHIT::group_shift;
}

void HitList::zrsrsort(std::size_t limit) {
  sort_by_key_bytes(hits);
  hits.resize(std::min(hits.size(), limit));
  for (std::size_t place = 0; place < hits.size(); ++place) hits[place].set_ordinal(place);
}

}  // namespace orvex
