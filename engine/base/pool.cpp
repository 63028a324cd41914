/*
 * Keeps a stack of items whose charged sizes are held within a fixed bound. An item is pushed,
 * pinned by id to get its address, unpinned by that address and freed by id. Unpinning and freeing
 * both end in compact, which drops the freed items above the topmost pin; the top item is
 * therefore never a freed one, and the functions that read or resize it rely on that.
 */
#include "engine/base/pool.h"

#include <algorithm>
#include <numeric>
#include <span>

namespace orvex {
namespace {

constexpr Site push_site{582};
constexpr Site room_site{583};
constexpr Site clear_site{587};
constexpr Site resize_site{588};
constexpr Site create_site{590};
constexpr Site pin_site{595};
constexpr Site unpin_site{596};
constexpr Site free_site{597};
constexpr Site size_site{1282};

constexpr std::size_t overhead = 4;
constexpr std::uint16_t id_limit = 0x3FFF;

using Item = ZRPOOL::Item;

constexpr std::size_t rounded(std::size_t size) { return (size + 3) & ~std::size_t{3}; }
// One element more than the whole ones, so a live item's storage is never empty and has an address
// of its own. With 16-byte elements, 20 bytes take 2.
constexpr std::size_t storage_for(std::size_t size) { return size / sizeof(std::max_align_t) + 1; }

std::size_t room_above(const ZRPOOL& pool, std::span<const Item> items) {
  const std::size_t taken = std::accumulate(
      items.begin(), items.end(), std::size_t{0},
      [](std::size_t sum, const Item& item) { return sum + rounded(item.size) + overhead; });
  // The top item may fill the pool to the last byte, and its charge then goes beyond it: 98 bytes
  // in a pool of 100 count as 104. The min makes the room 0 rather than a wrapped number.
  return pool.size - std::min(taken, pool.size);
}

Item* live_item(ZRPOOL& pool, PoolId id) {
  const auto found = std::ranges::find(pool.items, id, &Item::id);
  return found == pool.items.end() || found->freed ? nullptr : &*found;
}

PoolId next_id(ZRPOOL& pool) {
  // On a new pool ids rise as 2, 4, 6 until the limit nears; after that the lowest unused one is
  // searched for.
  if (pool.last_id + 2 < id_limit) return PoolId{pool.last_id += 2};
  std::uint16_t id = 1;
  while (std::ranges::count(pool.items, PoolId{id}, &Item::id) > 0) ++id;
  constexpr std::size_t few_items = 5;
  if (pool.items.size() < few_items) {
    pool.last_id = id;
    for (const Item& item : pool.items) {
      pool.last_id = std::max(pool.last_id, static_cast<std::uint16_t>(item.id));
    }
    ++pool.last_id;
  }
  return PoolId{id};
}

void compact(ZRPOOL& pool) {
  auto& items = pool.items;
  // base() gives the place just after the topmost pinned item. With three items that are freed,
  // pinned and freed from the bottom up, the third goes now and the first stays until the second
  // is unpinned.
  const auto movable = std::ranges::find(items.rbegin(), items.rend(), true, &Item::pinned).base();
  items.erase(std::remove_if(movable, items.end(), [](const Item& item) { return item.freed; }),
              items.end());
}

}  // namespace

std::unique_ptr<ZRPOOL> zrpminit(ZRERR* errors, std::size_t requested, std::size_t smallest) {
  if (requested >= smallest) return std::make_unique<ZRPOOL>(ZRPOOL{errors, rounded(requested)});
  zreserr(errors, Error::bad_argument, create_site);
  return nullptr;
}

int zrapsize(ZRAPIH* api, std::size_t& size, std::size_t& free_bytes) {
  const ZRPOOL* pool = zrpigph(api);
  if (!pool) return api ? fail(api, Error::bad_argument, size_site) : no_context;
  size = pool->size;
  free_bytes = room_above(*pool, pool->items);
  return 0;
}

int zrpmastk(ZRPOOL* pool, std::size_t size, PoolId& id) {
  if (!pool) return -1;
  if (size == 0) return fail(pool->errors, Error::bad_argument, push_site);
  if (size > room_above(*pool, pool->items)) {
    zreserr(pool->errors, Error::no_memory, push_site);
    return pool_full;
  }
  if (pool->items.size() + 1 >= id_limit) {
    zreserr(pool->errors, Error::busy, push_site);
    return pool_out_of_ids;
  }
  id = next_id(*pool);
  pool->items.push_back({id, size, std::vector<std::max_align_t>(storage_for(size))});
  return 0;
}

void* zrpnpstk(ZRPOOL* pool, PoolId id, std::size_t* size) {
  Item* item = live_item(*pool, id);
  if (!item || item->pinned) {
    zreserr(pool->errors, item ? Error::busy : Error::bad_argument, pin_site);
  }
  if (!item) return nullptr;
  // Pins are not counted: one unpin ends them all.
  item->pinned = true;
  if (size) *size = item->size;
  return item->storage.data();
}

int zrpntstk(ZRPOOL* pool, const void* address) {
  const auto item = std::ranges::find_if(
      pool->items, [address](const Item& it) { return it.pinned && it.storage.data() == address; });
  if (item == pool->items.end()) return fail(pool->errors, Error::bad_argument, unpin_site);
  item->pinned = false;
  compact(*pool);
  return static_cast<int>(std::ranges::count(pool->items, true, &Item::pinned));
}

int zrpnfstk(ZRPOOL* pool, PoolId id) {
  Item* item = live_item(*pool, id);
  if (!item) return fail(pool->errors, Error::bad_argument, free_site);
  // Stepping back by one, not two, keeps the freed id from coming again at once: after 4 is freed
  // the next is 5.
  if (item == &pool->items.back() && id == PoolId{pool->last_id}) --pool->last_id;
  *item = {id, item->size, {}, false, true};
  // The item has lost its storage but not its size, which counts against the pool until compact
  // removes it.
  compact(*pool);
  if (pool->items.empty()) pool->last_id = 0;
  return zrpmnstk(pool);
}

std::size_t zrpmsstk(ZRPOOL* pool) {
  const std::size_t room = room_above(*pool, pool->items);
  if (room == 0) zreserr(pool->errors, Error::no_memory, room_site);
  return room;
}

std::size_t zrpmxstk(const ZRPOOL* pool) {
  return pool && !pool->items.empty() ? pool->items.back().size : 0;
}

PoolId zrpmhstk(const ZRPOOL* pool) {
  return pool && !pool->items.empty() ? pool->items.back().id : PoolId::none;
}

int zrpmrstk(ZRPOOL* pool, std::size_t size, void*& address) {
  if (size == 0 || pool->items.empty()) return fail(pool->errors, Error::bad_argument, resize_site);
  if (size > room_above(*pool, std::span(pool->items).first(pool->items.size() - 1))) {
    return fail(pool->errors, Error::no_memory, resize_site);
  }
  Item& top = pool->items.back();
  top.size = size;
  top.storage.resize(storage_for(size));
  // Growing may move the storage, so an address from an earlier pin must be replaced by this one.
  address = top.pinned ? top.storage.data() : nullptr;
  return 0;
}

int zrpmnstk(const ZRPOOL* pool) {
  return pool ? static_cast<int>(std::ranges::count(pool->items, false, &Item::freed)) : -1;
}

int zrpmcstk(ZRPOOL* pool) {
  if (pool->items.empty()) return fail(pool->errors, Error::bad_argument, clear_site);
  // Pinned items go too. last_id stays, so new ids go on from the old ones.
  pool->items.clear();
  return 0;
}

}  // namespace orvex
