// The driver of the two-file catalog.
//
// A change is written in an order that an interruption cannot turn into damage: the header, whose
// free head moves past the slots to be used; the new chain; the index entry; and only then is the
// old chain freed. At worst some slots are lost to the free list.
#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "engine/store/catalog/driver.h"
#include "engine/store/catalog/entry_index.h"
#include "engine/store/catalog/field_stream.h"
#include "engine/store/catalog/key_map.h"
#include "engine/store/catalog/slots.h"

namespace orvex {
namespace {

constexpr Site remove_site{70};
constexpr Site get_site{80};
constexpr Site put_site{81};
constexpr Site find_site{82};
constexpr Site new_id_site{235};
constexpr Site read_site{1082};
constexpr Site write_site{1085};

constexpr MoveMode read_lock = Move::try_lock | Move::shared_lock;

MoveMode with_default_lock(MoveMode mode) {
  return mode.has_any(lock_bits) ? mode : mode | read_lock;
}

// The keys that a record may be filed under: a container's is its name, any other's its name and
// its filters. Each is the name followed by the part of the filters that it takes.
std::array<std::string_view, 2> possible_key_ends(std::string_view filters) {
  return {std::string_view{}, filters};
}

class IndexedDriver final : public CatalogDriver {
 public:
  IndexedDriver(ZRCATSTATE& catalog, RecordFile index)
      : CatalogDriver(catalog), index_(catalog, std::move(index)), slots_(catalog) {}

  bool has_magic() const { return index_.has_magic(); }

  int get(RecordRef& record, MoveMode mode) override;
  int put(RecordRef record) override;
  int read(RecordRef& record, MoveMode mode, Bytes& bytes) override;
  int write(RecordRef& record, const EncodedRecord& encoded) override;
  int read_own(MoveMode mode, Bytes& bytes) override;
  int write_own(const EncodedRecord& encoded) override;
  int remove(RecordId id) override;
  int find(std::string_view key, RecordRef& record) override;
  int step(RecordId& id, MoveMode mode) override;

  RecordId count() override { return index_.count(); }
  Offset index_size() override { return index_.file().size(); }
  int release() override { return index_.release() ? 0 : -1; }
  int hold(RecordId id) override { return index_.hold(id) ? 0 : -1; }
  int let_go() override { return index_.let_go() ? 0 : -1; }
  void forget_entries() override { index_.forget(); }
  int sync() override { return index_.file().sync() ? 0 : -1; }
  void start_writeback() override { index_.file().start_writeback(); }
  int close() override { return index_.close() ? 0 : -1; }

 private:
  bool excluded_by_stream() const { return catalog_.shared_access && catalog_.streams_open(); }
  int take_chain(SlotNumber first, RecordId owner, Bytes& bytes);
  bool is_filed_as_read(const IndexEntry& entry, ByteView data) const;
  std::optional<IndexEntry> fetch_for_change(RecordId id);
  int released_if_shared(int result);
  bool raise_limits(ZRCATINFO& info, const EncodedRecord& encoded, std::size_t slot_count);
  template <typename Publish>
  int replace_chain(SlotNumber old_first, RecordId owner, const EncodedRecord& encoded,
                    Publish publish);
  int write_locked(RecordRef& record, const EncodedRecord& encoded);
  bool extend_key_map();
  void add_to_key_map(RecordId id, const IndexEntry& entry);

  EntryIndex index_;
  SlotStore slots_;
  KeyMap keys_;
};

int IndexedDriver::released_if_shared(int result) {
  if (!catalog_.shared_access) return result;
  FirstFailure steps(api_);
  steps.check(result == 0);
  steps.check(index_.release());
  return steps.result();
}

int IndexedDriver::get(RecordRef& record, MoveMode mode) {
  if (excluded_by_stream()) return fail(api_, Error::record_stream_open, get_site);
  const auto entry = index_.fetch(record.id, mode);
  if (!entry) return -1;
  record.status = entry->status;
  return 0;
}

int IndexedDriver::put(RecordRef record) {
  if (catalog_.exclusive_read || (excluded_by_stream() && record.id != index_.block_start())) {
    return fail(api_, Error::record_stream_open, put_site);
  }
  auto entry = index_.fetch(record.id);
  if (!entry) return -1;
  const bool is_gone = entry->first_slot == 0 && entry->status.has(RecordStatus::removed) &&
                       !entry->status.has(RecordStatus::queued);
  if (is_gone && !record.status.has(RecordStatus::removed)) {
    return fail(api_, Error::nothing_to_undelete, put_site);
  }
  entry->status = record.status;
  const int result = index_.store_status(record.id, *entry) ? 0 : -1;
  return catalog_.streams_open() ? result : released_if_shared(result);
}

int IndexedDriver::take_chain(SlotNumber first, RecordId owner, Bytes& bytes) {
  auto chain = slots_.read(first, owner);
  if (!chain) return -1;
  bytes = std::move(chain->data);
  return 0;
}

// A writer leaves only statuses that mean something; only a record on its way out has no slots, and
// one that names its document is filed under the hash of its key.
bool IndexedDriver::is_filed_as_read(const IndexEntry& entry, ByteView data) const {
  if (!is_written_status(entry.status)) return false;
  if (entry.first_slot == 0) return entry.status.has(RecordStatus::removed);
  const auto names = stored_names(data, catalog_.info.field_id_width());
  if (!names) return true;
  // No record changes between container and document, so its status still tells which key it has.
  const auto [name, filters] = *names;
  const std::string_view key_end =
      possible_key_ends(filters)[entry.status.has(RecordStatus::container) ? 0 : 1];
  return zrchash(name, key_end, catalog_.info.hash_bits()) == entry.key_hash;
}

int IndexedDriver::read(RecordRef& record, MoveMode mode, Bytes& bytes) {
  const auto entry = index_.fetch(record.id, with_default_lock(mode));
  if (!entry) return -1;
  record.status = entry->status;
  if (take_chain(entry->first_slot, record.id, bytes) != 0) return -1;
  return is_filed_as_read(*entry, bytes) ? 0 : fail(api_, Error::catalog_inconsistent, read_site);
}

int IndexedDriver::read_own(MoveMode mode, Bytes& bytes) {
  const bool shared = catalog_.shared_access;
  const auto lock = IoFlags::from_word((with_default_lock(mode) & lock_bits).word());
  if (shared && !catalog_.data.lock(catalog_byte::own_record_lock, lock)) return -1;
  FirstFailure steps(api_);
  if (shared) steps.check(zrcb0rd(catalog_) == 0);
  const SlotNumber first = catalog_.info.own_record_slot;
  if (!steps.failed()) {
    steps.check(0 == (first == 0 ? fail(api_, Error::document_unreadable, read_site)
                                 : take_chain(first, own_record_id, bytes)));
  }
  if (shared) steps.check(catalog_.data.unlock(catalog_byte::own_record_lock));
  return steps.result();
}

std::optional<IndexEntry> IndexedDriver::fetch_for_change(RecordId id) {
  index_.forget_stale();
  return index_.fetch(id, catalog_.shared_access ? Move::try_lock : MoveMode{});
}

bool IndexedDriver::raise_limits(ZRCATINFO& info, const EncodedRecord& encoded,
                                 std::size_t slot_count) {
  if (encoded.has_header) info.flags.set(CatalogFlag::has_documents);
  if (slot_count <= info.slots_per_record && encoded.field_count <= info.most_fields) return true;
  if (!info.flags.has(CatalogFlag::long_records) ||
      std::max(slot_count, encoded.field_count) >= std::numeric_limits<std::uint16_t>::max()) {
    zreserr(api_, Error::value_does_not_fit, write_site);
    return false;
  }
  info.slots_per_record = std::max<std::uint16_t>(info.slots_per_record, slot_count);
  info.most_fields = std::max<std::uint16_t>(info.most_fields, encoded.field_count);
  return true;
}

// `publish` makes the chain with the given first slot the record's.
template <typename Publish>
int IndexedDriver::replace_chain(SlotNumber old_first, RecordId owner, const EncodedRecord& encoded,
                                 Publish publish) {
  const auto old = slots_.read(old_first, owner);
  if (!old) return -1;
  ZRCATINFO changed = catalog_.info;
  const std::size_t count = (encoded.bytes.size() - 1) / changed.slot_data_size() + 1;
  const bool in_place = catalog_.flags.has(CatalogFlag::rewrite_in_place);
  const std::size_t kept = in_place ? std::min(count, old->slots.size()) : 0;
  std::vector<SlotNumber> chosen(old->slots.begin(), old->slots.begin() + kept);

  if (!raise_limits(changed, encoded, count)) return -1;
  if (!slots_.choose(chosen, count, changed.free_head)) return -1;
  if (changed != catalog_.info && zrcb0wr(catalog_, changed) != 0) return -1;
  if (!slots_.write(chosen, encoded.bytes, owner) || !publish(chosen.front())) return -1;
  return slots_.zrcbpfre(*old, kept) ? 0 : -1;
}

int IndexedDriver::write_locked(RecordRef& record, const EncodedRecord& encoded) {
  const bool may_be_new = record.id == 0 || record.id > index_.known_count();
  if (may_be_new && index_.count() < 0) return -1;
  const RecordId id = record.id == 0 ? index_.known_count() + 1 : record.id;
  const ZRCATINFO& info = catalog_.info;
  if (static_cast<std::uint64_t>(id) >= info.largest_link() ||
      id >= largest_offset / info.entry_size) {
    return fail(api_, Error::number_too_wide, new_id_site);
  }
  if (!index_.hold_new(id)) return -1;
  auto entry = id > index_.known_count() ? IndexEntry{} : fetch_for_change(id);
  if (!entry) return -1;
  entry->status = record.status;
  if (encoded.key) entry->key_hash = zrchash(*encoded.key, info.hash_bits());

  return replace_chain(entry->first_slot, id, encoded, [&](SlotNumber first) {
    entry->first_slot = first;
    if (!index_.store(id, *entry)) return false;
    record.id = id;
    if (id == keys_.complete_to + 1) keys_.complete_to = id;
    if (id <= keys_.complete_to && encoded.key) keys_.add(*encoded.key, id);
    return true;
  });
}

int IndexedDriver::write(RecordRef& record, const EncodedRecord& encoded) {
  if (catalog_.readers > 0) return fail(api_, Error::record_stream_open, write_site);
  if (record.id < 0) return fail(api_, Error::bad_argument, write_site);
  return released_if_shared(
      change_catalog(catalog_, [&] { return write_locked(record, encoded); }));
}

int IndexedDriver::write_own(const EncodedRecord& encoded) {
  if (catalog_.readers > 0) return fail(api_, Error::record_stream_open, write_site);
  const auto publish = [&](SlotNumber first) {
    ZRCATINFO changed = catalog_.info;
    changed.own_record_slot = first;
    return zrcb0wr(catalog_, changed) == 0;
  };
  return change_catalog(catalog_, [&] {
    return replace_chain(catalog_.info.own_record_slot, own_record_id, encoded, publish);
  });
}

int IndexedDriver::remove(RecordId id) {
  if (catalog_.streams_open()) return fail(api_, Error::record_stream_open, remove_site);
  if (!index_.fetch(id, Move::try_lock)) return -1;
  return released_if_shared(change_catalog(catalog_, [&] {
    const auto entry = fetch_for_change(id);
    const auto chain = entry ? slots_.read(entry->first_slot, id) : std::nullopt;
    return chain && index_.store(id, IndexEntry{}) && slots_.zrcbpfre(*chain) ? 0 : -1;
  }));
}

// The map only names candidates, so a record is entered under whichever key its hash fits.
void IndexedDriver::add_to_key_map(RecordId id, const IndexEntry& entry) {
  const ErrorKeeper keeper(api_);
  const auto chain = slots_.read(entry.first_slot, id);
  if (!chain) return keys_.add_unreadable(entry.key_hash, id);
  const auto names = stored_names(chain->data, catalog_.info.field_id_width());
  if (!names) return;
  const auto [name, filters] = *names;
  for (const std::string_view key_end : possible_key_ends(filters)) {
    if (zrchash(name, key_end, catalog_.info.hash_bits()) == entry.key_hash)
      keys_.add(std::string(name).append(key_end), id);
  }
}

bool IndexedDriver::extend_key_map() {
  const RecordId highest = index_.count();
  for (; keys_.complete_to < highest; ++keys_.complete_to) {
    const RecordId id = keys_.complete_to + 1;
    const auto entry = index_.fetch(id);
    if (!entry) return false;
    add_to_key_map(id, *entry);
  }
  return highest >= 0;
}

int IndexedDriver::find(std::string_view key, RecordRef& record) {
  if (excluded_by_stream()) return fail(api_, Error::record_stream_open, find_site);
  // Sharers change keys behind this process's back, so among them every entry must be seen.
  const bool mapped = !catalog_.shared_access;
  if (mapped ? !extend_key_map() : index_.count() < 0) return -1;
  const std::uint16_t hash = zrchash(key, catalog_.info.hash_bits());
  for (RecordId id = std::max(record.id, 0); id < index_.known_count();) {
    const auto candidate = mapped ? keys_.next(key, hash, id) : id + 1;
    if (!candidate) break;
    id = *candidate;
    const auto entry = index_.fetch(id, Move::pass_locks);
    if (!entry) return -1;
    if (entry->key_hash != hash) continue;
    record = {id, entry->status};
    return 1;
  }
  return 0;
}

int IndexedDriver::step(RecordId& id, MoveMode mode) {
  if (mode == move_to_first) id = 0;
  const bool at_edge = mode == move_to_last || id >= index_.known_count();
  if (at_edge && index_.count() < 0) return -1;
  const RecordId highest = index_.known_count();
  if (mode == move_to_last) {
    id = highest;
  } else if (mode == Move::previous) {
    id = std::clamp(id - 1, 0, highest);
  } else {
    id = std::min(id, highest) + 1;
  }
  return id < 1 || id > highest ? 1 : 0;
}

}  // namespace

std::unique_ptr<CatalogDriver> make_indexed_driver(ZRCATSTATE& catalog, RecordFile index) {
  auto driver = std::make_unique<IndexedDriver>(catalog, std::move(index));
  return driver->has_magic() ? std::move(driver) : nullptr;
}

}  // namespace orvex
