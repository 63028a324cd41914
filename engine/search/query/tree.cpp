#include "engine/search/query/tree.h"

namespace orvex {

bool zrsalloc(ZRAPIH* api, ZRSAREA& area, std::size_t bytes) {
  constexpr Site allocate_site{326};
  if (bytes > area.room()) {
    zresall(api, Error::work_area_exhausted, number_of(Error::no_memory), allocate_site);
    return false;
  }
  area.used += bytes;
  return true;
}

Node zrscrop(ZRAPIH* api, ZRSAREA& area, NodeKind kind) {
  return zrsalloc(api, area, ZRQNODE::cost) ? std::make_unique<ZRQNODE>(area, kind) : nullptr;
}

}  // namespace orvex
