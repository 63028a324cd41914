#include "engine/base/handles.h"

#include <algorithm>
#include <array>
#include <limits>

namespace orvex {
namespace {

constexpr Site allocate_site{1181};
constexpr Site free_site{1184};
constexpr Site nth_member_site{1192};
constexpr Site next_member_site{1232};
constexpr Site use_site{1338};
constexpr Site end_use_site{1339};

constexpr std::size_t table_size = 200;
constexpr auto most_counted = std::numeric_limits<std::uint8_t>::max();

struct Entry {
  std::unique_ptr<HandleRecord> record;
  ZRBHANDLE parent = ZRBHANDLE::none;
  std::uint8_t pins = 0;
};

// Entry 0 is never handed out.
struct ZRHTAB {
  std::array<Entry, table_size> entries;
};

std::size_t index_of(ZRBHANDLE handle) { return static_cast<std::size_t>(handle); }
auto& entries_of(ZRAPIH* api) { return api->state.get<ZRHTAB>().entries; }

}  // namespace

int zrppallp(ZRAPIH* api, std::unique_ptr<HandleRecord> record, ZRBHANDLE parent) {
  if (!record) return fail(api, Error::bad_argument, allocate_site);
  auto& entries = entries_of(api);
  // Members are found by a scan upward from their set, so a member must not take a gap below it.
  for (std::size_t index = index_of(parent) + 1; index < table_size; ++index) {
    if (entries[index].record) continue;
    record->handle = static_cast<ZRBHANDLE>(index);
    entries[index] = {std::move(record), parent, 1};
    return 0;
  }
  return fail(api, Error::busy, allocate_site);
}

Error zrpphtop(ZRAPIH* api, ZRBHANDLE handle, HandleRecord*& record) {
  if (handle == ZRBHANDLE::none || index_of(handle) >= table_size) return Error::bad_argument;
  Entry& entry = entries_of(api)[index_of(handle)];
  if (!entry.record) return entry.pins == 0 ? Error::bad_handle : Error::empty_handle;
  if (entry.pins == most_counted) return Error::busy;
  ++entry.pins;
  record = entry.record.get();
  return Error::none;
}

Error zrppptoh(ZRAPIH* api, HandleRecord* record) {
  if (!record) return Error::bad_argument;
  Entry& entry = entries_of(api)[index_of(record->handle)];
  if (entry.pins == 0) return Error::bad_handle;
  --entry.pins;
  return Error::none;
}

int zrppfrep(ZRAPIH* api, HandleRecord* record, Force force) {
  if (!record) return fail(api, Error::bad_argument, free_site);
  Entry& entry = entries_of(api)[index_of(record->handle)];
  if (entry.pins != 1 && force == Force::no) return fail(api, Error::bad_argument, free_site);
  entry.parent = ZRBHANDLE::none;
  entry.record.reset();
  return 0;
}

int zrppseqp(ZRAPIH* api, int n, ZRBHANDLE parent, HandleRecord*& record) {
  if (n < 1) return fail(api, Error::bad_argument, nth_member_site);
  ZRBHANDLE member = parent;
  for (; n > 0; --n) {
    if (zrppnxth(api, parent, member) != 0) return fail(api, Error::bad_argument, nth_member_site);
  }
  const Error error = zrpphtop(api, member, record);
  return error == Error::none ? 0 : fail(api, error, nth_member_site);
}

int zrppnxth(ZRAPIH* api, ZRBHANDLE parent, ZRBHANDLE& cursor) {
  if (parent == ZRBHANDLE::none || cursor == ZRBHANDLE::none) {
    return fail(api, Error::bad_argument, next_member_site);
  }
  for (std::size_t index = index_of(cursor) + 1; index < table_size; ++index) {
    if (entries_of(api)[index].parent != parent) continue;
    cursor = static_cast<ZRBHANDLE>(index);
    return 0;
  }
  return -1;
}

int zrbhuinc(ZRAPIH* api, ZRBHANDLE collection) {
  const Pinned record(api, collection, use_site);
  if (!record) return -1;
  if (record->in_use == most_counted) return fail(api, Error::busy, use_site);
  ++record->in_use;
  return 0;
}

int zrbhudec(ZRAPIH* api, ZRBHANDLE collection) {
  const Pinned record(api, collection, end_use_site);
  if (!record) return -1;
  if (record->in_use == 0) return fail(api, Error::bad_argument, end_use_site);
  --record->in_use;
  return 0;
}

bool any_handle_open(ZRAPIH* api) {
  return std::ranges::any_of(entries_of(api), [](const Entry& e) { return e.record != nullptr; });
}

}  // namespace orvex
