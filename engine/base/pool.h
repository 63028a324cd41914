// The memory pool: a stack of items of bounded total size, named by ids and pinned for use.
//
// Each item has storage of its own; what the pool bounds is the sum of their sizes, each but the
// top one rounded up to 4 and charged 4 bytes more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/context.h"

namespace orvex {

enum class PoolId : std::uint16_t { none = 0 };

struct ZRPOOL {
  struct Item {
    PoolId id;
    std::size_t size;
    std::vector<std::max_align_t> storage;
    bool pinned = false;
    bool freed = false;  ///< Its room is won back once nothing above it is pinned.
  };

  ZRERR* errors;
  std::size_t size;
  std::vector<Item> items{};
  std::uint16_t last_id = 0;
};

/// The failures of `zrpmastk` beside -1.
inline constexpr int pool_full = -9;
inline constexpr int pool_out_of_ids = -11;

/// Makes a pool of the requested size; null when that is below the smallest acceptable.
std::unique_ptr<ZRPOOL> zrpminit(ZRERR* errors, std::size_t requested, std::size_t smallest);
inline int zrpmterm(std::unique_ptr<ZRPOOL> pool) { return pool ? 0 : -1; }

/// The context's pool, and its size and free bytes.
inline ZRPOOL* zrpigph(ZRAPIH* api) { return api ? api->state.find<ZRPOOL>() : nullptr; }
int zrapsize(ZRAPIH* api, std::size_t& size, std::size_t& free_bytes);

/// Pushes an item.
int zrpmastk(ZRPOOL* pool, std::size_t size, PoolId& id);
/// Pins an item and gives its address. A second pin raises `busy` but gives the address too.
void* zrpnpstk(ZRPOOL* pool, PoolId id, std::size_t* size = nullptr);
/// Unpins; the pins still held, or -1.
int zrpntstk(ZRPOOL* pool, const void* address);
/// Frees any item; the live items left, or -1.
int zrpnfstk(ZRPOOL* pool, PoolId id);

/// The bytes that another item could have; 0, with an error, when there are none.
std::size_t zrpmsstk(ZRPOOL* pool);
/// The top item's size and id.
std::size_t zrpmxstk(const ZRPOOL* pool);
PoolId zrpmhstk(const ZRPOOL* pool);
/// Resizes the top item. `address` is its address when it is pinned, else null.
int zrpmrstk(ZRPOOL* pool, std::size_t size, void*& address);
/// The number of live items.
int zrpmnstk(const ZRPOOL* pool);
/// Empties the stack.
int zrpmcstk(ZRPOOL* pool);

}  // namespace orvex
