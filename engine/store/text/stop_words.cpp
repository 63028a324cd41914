/*
 * Builds the chained hash that zruswis walks, looking up each word among those before it so that a
 * duplicate is found and left out of the chains.
 */
#include "engine/store/text/stop_words.h"

namespace orvex {

int zrdswacc(ZRAPIH* api, ZRSTOPSET& set, std::vector<std::string>* duplicates) {
  constexpr Site hash_site{92};
  // Two words need 1031 + 2 + 1 = 1034 cells, or 2068 bytes; a cell of 0 ends a chain.
  set.cells.assign(set.words.empty() ? 0 : stop_word_buckets + set.words.size() + 1, 0);
  int result = static_cast<int>(set.cells.size() * sizeof(std::uint16_t));
  std::uint16_t number = 0;
  for (const auto& word : set.words) {
    ++number;
    if (zruswis(set, word)) {
      if (duplicates) duplicates->push_back(word);
      result = fail(api, Error::syntax, hash_site);
    } else {
      auto& head = set.cells[stop_word_bucket(word)];
      set.cells[stop_word_buckets + number] = head;
      head = number;
    }
  }
  return result;
}

}  // namespace orvex
