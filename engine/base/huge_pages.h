// Memory in huge pages, where the system gives them. Each 4 KiB page of fresh memory is otherwise
// given to the process by a fault of its own, and a block of a few megabytes costs hundreds of
// them; a huge page comes in one.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace orvex {

inline constexpr std::size_t huge_page = std::size_t{2} << 20;

/// Asks for huge pages for the whole huge pages within a block.
void advise_huge_pages(void* start, std::size_t room);

/// Gives large blocks in whole huge pages of their own, the first at the block's start; smaller
/// blocks as `new` does. For a list that is filled from its start, and whose room is about what it
/// will fill.
template <typename Item>
struct HugePageAllocator {
  using value_type = Item;

  HugePageAllocator() = default;
  template <typename Other>
  explicit HugePageAllocator(const HugePageAllocator<Other>& /*other*/) {}

  Item* allocate(std::size_t count) {
    const std::size_t bytes = count * sizeof(Item);
    if (bytes < least_bytes) return std::allocator<Item>().allocate(count);
    void* block = ::operator new (whole_pages(bytes), std::align_val_t{huge_page});
    advise_huge_pages(block, whole_pages(bytes));
    return static_cast<Item*>(block);
  }
  void deallocate(Item* items, std::size_t count) {
    const std::size_t bytes = count * sizeof(Item);
    if (bytes < least_bytes) return std::allocator<Item>().deallocate(items, count);
    ::operator delete (items, std::align_val_t{huge_page});
  }
  bool operator==(const HugePageAllocator& /*other*/) const { return true; }

 private:
  // A huge page comes in about the time of 128 small ones; the half again is for room that a list
  // leaves unfilled.
  static constexpr std::size_t least_bytes = 192 * 4096;
  static std::size_t whole_pages(std::size_t bytes) {
    return (bytes + huge_page - 1) / huge_page * huge_page;
  }
};

}  // namespace orvex
