#include "engine/store/catalog/entry_index.h"

#include <algorithm>
#include <array>

namespace orvex {
namespace {

constexpr Site write_site{71};
constexpr Site fetch_site{1084};

// Processes lock whole blocks, and so must agree on their size. A reader that takes no locks, as a
// search is, gets a small index in one piece.
constexpr Offset block_bytes = 1024;
constexpr Offset small_index_bytes = 131072;

RecordId entries_per_block(const ZRCATSTATE& catalog, const RecordFile& file) {
  if (catalog.shared_access) return 1;
  const bool in_one_piece =
      catalog.api->settings.no_locking && !catalog.writable && file.size() <= small_index_bytes;
  return static_cast<RecordId>((in_one_piece ? small_index_bytes : block_bytes) /
                               catalog.info.entry_size);
}

bool is_lock_mode(MoveMode lock) {
  return lock.empty() || lock == Move::lock_and_wait || lock == Move::try_lock ||
         lock == (Move::try_lock | Move::shared_lock);
}

bool is_exclusive(MoveMode lock) { return !lock.empty() && !lock.has(Move::shared_lock); }

}  // namespace

EntryIndex::EntryIndex(ZRCATSTATE& catalog, RecordFile file)
    : catalog_(catalog),
      file_(std::move(file)),
      block_entries_(entries_per_block(catalog, file_)) {}

bool EntryIndex::has_magic() const {
  Bytes first(catalog_.info.entry_size);
  return file_.read_exactly(0, first) && first[0] == index_magic && first[1] == index_magic;
}

RecordId EntryIndex::count() {
  if (catalog_.is_current(counted_in_)) return count_;
  const Offset size = file_.size();
  if (size < 0) return -1;
  counted_in_ = catalog_.tenure();
  const Offset entries = std::min(size, largest_offset) / catalog_.info.entry_size;
  return count_ = static_cast<RecordId>(std::max<Offset>(entries - 1, 0));
}

ByteSpan EntryIndex::cached(RecordId id) {
  const std::size_t size = catalog_.info.entry_size;
  if (id < block_start_ || (id - block_start_ + 1) * size > block_.size()) return {};
  return ByteSpan(block_).subspan((id - block_start_) * size, size);
}

bool EntryIndex::load(RecordId id, MoveMode mode) {
  const RecordId start = id - id % block_entries_;
  if (start != block_start_ && !release()) return false;
  block_.clear();
  block_start_ = start;
  if (const MoveMode lock = mode & lock_bits; !lock.empty()) {
    // Locking a held entry again could only weaken the lock to a shared one.
    if (is_held(start)) {
      lock_ = Move::try_lock;
    } else if (file_.lock(offset_of(start), IoFlags::from_word(lock.word()))) {
      lock_ = lock;
    } else if (zregerr(catalog_.api) != Error::locked || !mode.has(Move::pass_locks)) {
      return false;
    }
  }
  block_.resize(offset_of(std::min(block_entries_, count_ + 1 - start)));
  block_read_in_ = catalog_.tenure();
  const int count = file_.read(offset_of(start), block_);
  block_.resize(std::max(count, 0));
  if (count >= 0 && cached(id).empty()) zreserr(catalog_.api, Error::cannot_read, fetch_site);
  return !cached(id).empty();
}

std::optional<IndexEntry> EntryIndex::fetch(RecordId id, MoveMode mode) {
  const MoveMode lock = mode & lock_bits;
  if (id < 1 || !is_lock_mode(lock)) {
    zreserr(catalog_.api, Error::bad_argument, fetch_site);
    return std::nullopt;
  }
  if (id > count_ && count() < 0) return std::nullopt;
  if (id > count_) {
    zreserr(catalog_.api, Error::end_of_data, fetch_site);
    return std::nullopt;
  }
  // Among sharers an entry is only as good as the lock on it.
  const bool unguarded =
      catalog_.shared_access && (lock_.empty() || (is_exclusive(lock) && !is_exclusive(lock_)));
  if ((cached(id).empty() || unguarded) && !load(id, mode)) {
    zreswho(catalog_.api, fetch_site);
    return std::nullopt;
  }
  return IndexEntry::decode(cached(id), catalog_.info);
}

bool EntryIndex::store(RecordId id, const IndexEntry& entry) {
  const std::size_t size = catalog_.info.entry_size;
  const RecordId first = std::min(id, count_ + 1);
  Bytes bytes((id - first + 1) * size);
  for (RecordId each = first; each <= id; ++each) {
    (each == id ? entry : IndexEntry{})
        .encode(ByteSpan(bytes).subspan((each - first) * size), catalog_.info);
  }
  if (!file_.write(offset_of(first), bytes)) {
    zreswho(catalog_.api, write_site);
    counted_in_ = no_tenure;
    forget();
    return false;
  }
  count_ = std::max(count_, id);
  if (!cached(id).empty()) entry.encode(cached(id), catalog_.info);
  return true;
}

bool EntryIndex::store_status(RecordId id, const IndexEntry& entry) {
  const std::size_t width = catalog_.info.link_width();
  std::array<std::uint8_t, 2 * sizeof(SlotNumber)> bytes{};
  entry.encode(bytes, catalog_.info);
  if (!file_.write(offset_of(id) + static_cast<Offset>(width),
                   ByteView(bytes).subspan(width, width))) {
    zreswho(catalog_.api, write_site);
    return false;
  }
  if (!cached(id).empty()) entry.encode(cached(id), catalog_.info);
  return true;
}

bool EntryIndex::release() {
  // The held entry is read again when it is next asked for, so that no other block's read is
  // taken to be guarded by its lock.
  if (is_held(block_start_)) {
    lock_ = {};
    return true;
  }
  return std::exchange(lock_, {}).empty() || file_.unlock(offset_of(block_start_));
}

bool EntryIndex::hold(RecordId id) {
  if (!catalog_.shared_access) return true;
  if (id > count_ && count() < 0) return false;
  if (id == 0 || id > count_) {
    holds_new_ = true;
    return true;
  }
  if (!fetch(id, Move::try_lock)) return false;
  held_ = id;
  return true;
}

bool EntryIndex::hold_new(RecordId id) {
  if (!std::exchange(holds_new_, false)) return true;
  if (!file_.lock(offset_of(id), Io::try_lock)) return false;
  held_ = id;
  return true;
}

bool EntryIndex::let_go() {
  holds_new_ = false;
  const RecordId id = std::exchange(held_, 0);
  if (id == 0) return true;
  if (block_start_ == id) lock_ = {};
  return file_.unlock(offset_of(id));
}

}  // namespace orvex
