// Reading and finding records.
#include "engine/base/file_system.h"
#include "engine/base/paths.h"
#include "engine/store/catalog/access.h"
#include "engine/store/catalog/codec.h"
#include "engine/store/catalog/lent_stream.h"
#include "engine/store/document.h"
#include "engine/store/remote/records.h"

namespace orvex {
namespace {

constexpr Site read_site{58};
constexpr Site stream_read_site{1147};
constexpr Site common_read_site{1148};
constexpr Site duplicate_site{1149};
constexpr Site definitions_site{1610};

// A writer that is caught between its steps has this long to finish.
constexpr int retry_milliseconds = 1000;

// With no selection, all of the record is read.
int read_stored(const ZRBOOK& book, ZRCREC& record, const FieldSelection* selection, MoveMode lock,
                Stream& fields) {
  return selection ? zrcifmt(book.catalog, record, *selection, lock, fields)
                   : zrcifmt(book.catalog, record, lock);
}

void check_file(ZRBOOK& book, ZRCREC& record) {
  ZRFATTR file;
  const AttributeMask request =
      Attribute::modified | Attribute::readable | Attribute::for_real_user;
  if (zrbbfatr(book, record, nullptr, request, file) != 0) {
    return record.status.set(RecordStatus::file_missing);
  }
  if (!file.flags.has(Attribute::readable)) record.status.set(RecordStatus::file_unreadable);
  if (!file.flags.has(Attribute::modified)) {
    zreserr(book.api, Error::no_access, common_read_site);
    return record.status.set(RecordStatus::file_missing);
  }
  // Some file systems keep only even seconds.
  if (static_cast<std::uint32_t>(file.modified) / 2 != record.header->modified / 2) {
    record.status.set(RecordStatus::file_changed);
  }
}

int read_local(ZRCATH& cursor, ZRBOOK& book, ZRCREC& record, MoveMode mode,
               const FieldSelection* selection, Stream& fields) {
  RecordRef place{record.id};
  const int moved = zrcbsget(cursor, book, place, mode.without(Move::check_file));
  record.id = place.id;
  if (moved != 0) return -1;

  ZRCATSTATE& catalog = *book.catalog;
  const auto read_once = [&] {
    record.id = book.is_set() ? place.id >> book.hash_bits : place.id;
    const int result = read_stored(book, record, selection, mode & lock_bits, fields);
    record.id = place.id;
    return result;
  };
  if (read_once() != 0) {
    if (zregerr(book.api) != Error::catalog_inconsistent) return -1;
    if (catalog.info.flags.has(CatalogFlag::shared_mode)) return -1;
    file_system(book.api).await_writer(retry_milliseconds);
    zrcvsw(catalog).forget_entries();
    if (read_once() != 0) return -1;
    // What looked like damage may have been another process deleting the record.
    if (mode.has(Move::to_id) && record.status.has(free_status))
      return fail(book.api, Error::record_filtered_out, common_read_site);
  }
  if (mode.has(Move::check_file) && record.header &&
      !catalog.flags.has(CatalogFlag::rewrite_in_place)) {
    check_file(book, record);
  }
  return 0;
}

int read_record(ZRCATH& cursor, ZRCREC& record, MoveMode mode, const FieldSelection* selection,
                Stream& fields) {
  if (cursor.lent) return fail(cursor.api, Error::record_stream_open, common_read_site);
  const auto book = zrcfixal(cursor, common_read_site);
  if (!book) return -1;
  if (book->is_remote()) return read_remote_record(cursor, *book, record, mode, selection, fields);
  if (read_local(cursor, *book, record, mode, selection, fields) == 0) return 0;
  const ErrorKeeper keeper(cursor.api);
  if (!book->catalog->streams_open()) zrcvsw(*book->catalog).release();
  return -1;
}

// The search for a record of the same document as a probe.
class DuplicateSearch {
 public:
  DuplicateSearch(ZRBOOK& book, const ZRCREC& probe, const FieldSelection* selection, MoveMode lock)
      : book_(book),
        status_(probe.status),
        header_(*probe.header),
        selection_(selection),
        lock_(lock & lock_bits) {}

  int run(RecordId start, ZRCREC& found, Stream& fields);

 private:
  static constexpr StatusBits kind_bits = RecordStatus::container | RecordStatus::listed;
  static constexpr StatusBits subdirectory = RecordStatus::container | RecordStatus::fresh;

  static bool is_root(StatusBits status) {
    return (status & (kind_bits | RecordStatus::fresh)) == RecordStatus::container;
  }
  int next_candidate(RecordRef& candidate);
  bool is_of_same_kind(StatusBits status) const;
  bool matches(const ZRCHDR& other) const;

  ZRBOOK& book_;
  StatusBits status_;
  ZRCHDR header_;  // A copy, since the probe and the result may be one record.
  const FieldSelection* selection_;
  MoveMode lock_;
  std::string key_;
};

int DuplicateSearch::next_candidate(RecordRef& candidate) {
  CatalogDriver& driver = zrcvsw(*book_.catalog);
  if (!is_root(status_)) return driver.find(key_, candidate);
  ++candidate.id;
  if (driver.get(candidate, Move::pass_locks) == 0) return 1;
  return zregerr(book_.api) == Error::end_of_data ? 0 : -1;
}

bool DuplicateSearch::is_of_same_kind(StatusBits status) const {
  if (is_root(status_)) return is_root(status);
  return (status & kind_bits) == (status_ & kind_bits) &&
         (status.has(subdirectory) || !status_.has(subdirectory));
}

bool DuplicateSearch::matches(const ZRCHDR& other) const {
  if (!is_root(status_)) {
    return other.name == header_.name &&
           (status_.has(kind_bits) || other.filters == header_.filters);
  }
  const auto full_path = [&](const std::string& name) {
    return zrutxf(name.starts_with('/') ? name : book_.files[FileKey::documents] + name);
  };
  return zruflcmp(full_path(other.name), full_path(header_.name)) != PathRelation::unrelated;
}

int DuplicateSearch::run(RecordId start, ZRCREC& found, Stream& fields) {
  ZRAPIH* api = book_.api;
  auto stored = stored_header(api, header_);
  if (!stored) return -1;
  key_ = lookup_key(*stored, status_);
  // Records come back without what storing drops, so the probe must lose it too.
  if (zrctncs(api, *stored) != 0) return -1;
  header_.filters = std::move(stored->filters);

  FirstFailure passed_over(api);
  RecordRef candidate{std::max(start, 1) - 1};
  for (int more = 0; (more = next_candidate(candidate)) != 0;) {
    if (more < 0) return -1;
    if (!is_of_same_kind(candidate.status)) continue;
    ZRCREC record{.id = candidate.id};
    Stream stream;
    if (read_stored(book_, record, selection_, lock_, stream) != 0) {
      if (zregerr(api) != Error::locked && zregerr(api) != Error::catalog_inconsistent) return -1;
      passed_over.check(false);
    } else if (record.header && matches(*record.header)) {
      found = std::move(record);
      fields = std::move(stream);
      return 1;
    }
  }
  return passed_over.result();
}

int open_definitions(ZRBOOK& book, Stream& text, std::uint32_t& time, MoveMode lock) {
  if (!book.catalog->is_open() || book.open_member > 1) {
    if (zrmreopn(book, 1) != 0) return -1;
  }
  RecordRef own;
  Stream fields = zrcdrd(book.catalog, own, {every_field.kind | Select::own_record}, lock);
  if (!fields) return -1;
  FieldStart start;
  if (zrcdgnxt(fields.get(), start) == 0 && start.id == field::time) {
    time = zrcrfblo(fields.get());
    if (zrcdgnxt(fields.get(), start) == 0 && start.id == field::definitions) {
      text = std::move(fields);
      return 0;
    }
  }
  return fail(book.api, Error::document_unreadable, definitions_site);
}

}  // namespace

void zrcsapi(ZRCATH& cursor, const Stream& fields) {
  if (fields) static_cast<LentStream&>(*fields).lend(cursor.lent);
}

int zrchrd(ZRAPIH* api, ZRCATH& cursor, ZRCREC& record, MoveMode mode) {
  if (cursor.flags.has(CursorFlag::status_only)) return fail(api, Error::no_access, read_site);
  Stream none;
  const bool whole = cursor.reads_fields() || cursor.connection;
  return read_record(cursor, record, mode, whole ? nullptr : &header_only, none);
}

int zrcsread(ZRAPIH* api, ZRCATH& cursor, Stream& fields, ZRCREC& record, MoveMode mode,
             const FieldSelection& selection) {
  if (selection.kind == Select::listed && selection.ids.empty()) {
    return fail(api, Error::bad_argument, stream_read_site);
  }
  Stream opened;
  if (read_record(cursor, record, mode, &selection, opened) != 0) return -1;
  zrcsapi(cursor, opened);
  fields = std::move(opened);
  return 0;
}

int zrcssdup(ZRAPIH* api, ZRCATH& cursor, Stream& fields, const ZRCREC& probe, RecordId start,
             ZRCREC& found, MoveMode lock, const FieldSelection& selection) {
  if (!probe.header) return fail(api, Error::bad_argument, duplicate_site);
  const auto book = zrcfixal(cursor, duplicate_site);
  if (!book) return -1;
  if (book->is_set()) return fail(api, Error::not_for_sets, duplicate_site);
  if (cursor.lent) return fail(api, Error::record_stream_open, duplicate_site);
  if (book->info().format < current_catalog_format) {
    return fail(api, Error::catalog_too_old, duplicate_site);
  }
  const bool whole = !selection.wants_stream() && cursor.reads_fields();
  const FieldSelection* part = whole ? nullptr : &selection;
  Stream opened;
  const int result =
      book->is_remote()
          ? find_remote_duplicate(cursor, *book, probe, start, found, lock, part, opened)
          : DuplicateSearch(*book, probe, part, lock).run(start, found, opened);
  zrcsapi(cursor, opened);
  fields = std::move(opened);
  return result;
}

int zrbdtrd(ZRAPIH*, ZRBOOK& book, Stream& text, std::uint32_t& time, MoveMode lock) {
  return book.is_remote() ? open_remote_definitions(book, text, time, lock)
                          : open_definitions(book, text, time, lock);
}

int zrdtrd(ZRAPIH* api, ZRBHANDLE collection, Stream& text, std::uint32_t& time, MoveMode lock) {
  if (collection == ZRBHANDLE::none) return fail(api, Error::bad_argument, definitions_site);
  const Pinned<ZRBOOK> book(api, collection, definitions_site);
  return book ? zrbdtrd(api, *book, text, time, lock)
              : fail(api, Error::bad_handle, definitions_site);
}

}  // namespace orvex
