// The handle table: 16-bit handles that stand for open collections.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/base/context.h"

namespace orvex {

enum class ZRBHANDLE : std::uint16_t { none = 0 };

/// What the table knows of a collection record, which derives from this.
struct HandleRecord {
  virtual ~HandleRecord() = default;

  ZRBHANDLE handle = ZRBHANDLE::none;
  std::uint8_t in_use = 0;
};

/// Enters a record under the lowest free handle; `parent` is the set that it is a member of. On
/// success the table owns the record, and it is pinned once.
int zrppallp(ZRAPIH* api, std::unique_ptr<HandleRecord> record, ZRBHANDLE parent);

/// Pins and unpins. These two return an error and leave the error state alone.
Error zrpphtop(ZRAPIH* api, ZRBHANDLE handle, HandleRecord*& record);
Error zrppptoh(ZRAPIH* api, HandleRecord* record);

enum class Force : bool { no, yes };

/// Destroys a record that only the caller has pinned, or any record when forced.
int zrppfrep(ZRAPIH* api, HandleRecord* record, Force force = Force::no);

/// Pins a set's n-th member, counted from 1.
int zrppseqp(ZRAPIH* api, int n, ZRBHANDLE parent, HandleRecord*& record);

/// Moves `cursor`, which starts at the set itself, to the next member. After the last: -1, no
/// error.
int zrppnxth(ZRAPIH* api, ZRBHANDLE parent, ZRBHANDLE& cursor);

/// Counts one use more or less of a collection. A collection in use cannot be closed.
int zrbhuinc(ZRAPIH* api, ZRBHANDLE collection);
int zrbhudec(ZRAPIH* api, ZRBHANDLE collection);

bool any_handle_open(ZRAPIH* api);

/// A record, pinned for as long as this lives. Empty, with the error raised at `who`, when the
/// handle names none.
template <typename Record = HandleRecord>
class Pinned {
 public:
  Pinned(ZRAPIH* api, ZRBHANDLE handle, Site who) : api_(api) {
    const Error error = zrpphtop(api, handle, record_);
    if (error != Error::none) zreserr(api, error, who);
  }
  Pinned(Pinned&& other) noexcept : api_(other.api_), record_(other.release()) {}
  ~Pinned() {
    if (record_) zrppptoh(api_, record_);
  }

  explicit operator bool() const { return record_ != nullptr; }
  Record* get() const { return static_cast<Record*>(record_); }
  Record* operator->() const { return get(); }
  Record& operator*() const { return *get(); }
  /// Hands the pin on, as to `zrppfrep`.
  Record* release() { return static_cast<Record*>(std::exchange(record_, nullptr)); }

 private:
  ZRAPIH* api_;
  HandleRecord* record_ = nullptr;
};

}  // namespace orvex
