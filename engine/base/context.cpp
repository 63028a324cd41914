/*
 * Holds the process's context pointer and the workings of LayerStates, where states_ has one slot
 * per type and order_made_ lists the filled slots by age.
 */
#include "engine/base/context.h"

#include <cstdlib>
#include <utility>

namespace orvex {

ZRAPIH* zrgapih = nullptr;
int zrdebug = 0;

// store takes the index off the list, which is what ends the loop.
LayerStates::~LayerStates() {
  while (!order_made_.empty()) store(order_made_.back(), nullptr);
}

std::size_t LayerStates::next_index() {
  static std::size_t types_seen = 0;
  return types_seen++;
}

void LayerStates::store(std::size_t index, std::shared_ptr<void> state) {
  if (index >= states_.size()) states_.resize(index + 1);
  // A state that is installed again counts as the newest.
  std::erase(order_made_, index);
  if (state) order_made_.push_back(index);
  // The old state dies last: its destructor may come back here.
  const auto old = std::exchange(states_[index], std::move(state));
}

void* zrsmpall(std::size_t size) { return std::malloc(size); }  // NOLINT(*-no-malloc)
void zrsmpfre(void* memory) { std::free(memory); }              // NOLINT(*-no-malloc)

int zrvcdfn() { return 0; }

}  // namespace orvex
