#include "admin/indexing/records.h"

#include <map>

#include "admin/indexing/typed_layout.h"
#include "engine/store/items.h"

namespace admin {

using namespace orvex;

namespace {

constexpr std::string_view root_name = ".";

/// Reads on; a damaged record is left for the index job to deal with, and counted in `damaged`.
bool read_next(ZRAPIH* api, ZRCATH& cursor, ZRCREC& record, bool& damaged) {
  while (zrchrd(api, cursor, record, Move::next) != 0) {
    if (zregerr(api) != Error::catalog_inconsistent) return false;
    damaged = true;
  }
  return true;
}

bool is_root(const ZRCREC& record) {
  return record.status.has(RecordStatus::container) && record.header &&
         record.header->name == root_name;
}

/// A walked root, or one of a typed collection, which is not to be walked.
bool has_root_status(const ZRCREC& record) {
  return record.status.without(RecordStatus::fresh) == RecordStatus::container;
}

/// Whether the catalog has held more than a root that was being written: some record, or a check
/// pass that was completed, which needs a root to walk.
bool has_held_records(ZRAPIH* api, ZRBHANDLE collection) {
  std::int32_t highest = 0;
  std::int32_t checked = 0;
  return zrbhgi(api, collection, Item::highest_record, highest) != 0 || highest > 0 ||
         zrbhgi(api, collection, Item::ZRCCHKDAT, checked) != 0 || checked != 0;
}

}  // namespace

CollectionRecords::CollectionRecords(ZRAPIH* api, ZRBHANDLE collection, std::string directory)
    : api_(api), collection_(collection), directory_(std::move(directory)) {}

bool CollectionRecords::load() {
  cursor_ =
      zrchop(api_, collection_, RecordStatus::container, RecordStatus::removed, CursorFlag::write);
  for (ZRCREC record; cursor_ && !root_ && read_next(api_, *cursor_, record, passed_damage_);) {
    if (is_root(record)) root_ = record;
  }
  if (!root_ && zregerr(api_) != Error::end_of_data) return false;
  // The root is the first record written; a catalog that has held records and shows no root has
  // lost it, as when its status was changed for a document's or its index entry was cut off.
  root_is_sound_ = root_ ? has_root_status(*root_) : !has_held_records(api_, collection_);
  return true;
}

std::optional<std::string> CollectionRecords::filters() const {
  return root_ && root_is_sound_ ? std::optional(root_->header->filters) : std::nullopt;
}

bool CollectionRecords::update(const std::string& filters) {
  std::vector<ZRCREC> wanted = typed_records(api_, directory_, filters);
  const bool is_typed = !wanted.empty();
  if (!root_ || !root_is_sound_)
    return write_root(filters, is_typed) && (!is_typed || reconcile(std::move(wanted)));

  const bool was_typed = root_->status.has(RecordStatus::fresh);
  if (was_typed == is_typed && root_->header->filters == filters)
    return !is_typed || reconcile(std::move(wanted));
  // The root changes last, but first forgets that it was walked: whatever is removed here must be
  // found again, even if this is cut short.
  return write_root(root_->header->filters, was_typed) && reconcile(std::move(wanted)) &&
         write_root(filters, is_typed);
}

bool CollectionRecords::write_root(const std::string& filters, bool is_typed) {
  ZRCREC root{.id = root_ ? root_->id : 0, .status = RecordStatus::container};
  root.status.set(RecordStatus::fresh, is_typed);
  root.header = {
      .flags = HeaderFlag::refresh_time, .name = std::string(root_name), .filters = filters};
  if (zrchwr(api_, *cursor_, root) != 0) return false;
  root_ = std::move(root);
  root_is_sound_ = true;
  return true;
}

/// Makes the records of files and ids those wanted. Records that stand for neither are not ours.
bool CollectionRecords::reconcile(std::vector<ZRCREC> wanted) {
  std::map<std::string, ZRCREC> missing;
  for (ZRCREC& record : wanted) missing[identity_of(record)] = std::move(record);
  cursor_ =
      zrchro(api_, collection_, std::move(cursor_), {}, RecordStatus::removed, CursorFlag::write);
  if (!cursor_) return false;

  for (ZRCREC stored; read_next(api_, *cursor_, stored, passed_damage_);) {
    if (is_root(stored) || identity_of(stored).empty()) continue;
    const auto match = missing.find(identity_of(stored));
    if (match != missing.end() && agrees(stored, match->second)) {
      missing.erase(match);
    } else if (!remove(stored)) {
      return false;
    }
  }
  if (zregerr(api_) != Error::end_of_data) return false;
  for (auto& [identity, record] : missing) {
    record.status = RecordStatus::fresh;
    if (zrchwr(api_, *cursor_, record) != 0) return false;
  }
  return true;
}

/// A document's record stays until the index job has taken its words out.
bool CollectionRecords::remove(const ZRCREC& record) {
  if (record.status.has(RecordStatus::container)) return zrcdel(api_, *cursor_, record.id) == 0;
  return zrcrsi(api_, *cursor_, RecordStatus::removed) == 0;
}

}  // namespace admin
