/*
 * Advises from the block's first huge-page boundary on; a block without a whole huge page is left
 * alone.
 */
#include "engine/base/huge_pages.h"

#include <sys/mman.h>

#include <memory>

namespace orvex {

void advise_huge_pages(void* start, std::size_t room) {
  if (std::align(huge_page, huge_page, start, room))
    ::madvise(start, room - room % huge_page, MADV_HUGEPAGE);
}

}  // namespace orvex
