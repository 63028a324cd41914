// Writing and rewriting records, with the follow-up in the vocabulary B-tree.
#include <algorithm>

#include "engine/store/catalog/access.h"
#include "engine/store/catalog/codec.h"
#include "engine/store/catalog/lent_stream.h"
#include "engine/store/document.h"
#include "engine/store/remote/packets.h"
#include "engine/store/remote/records.h"

namespace orvex {
namespace {

constexpr Site status_site{66};
constexpr Site write_site{85};
constexpr Site common_write_site{1153};
constexpr Site rewrite_site{1168};
constexpr Site stream_close_site{1197};

constexpr Flags<HeaderFlag> origin_flags =
    HeaderFlag::from_current_directory | HeaderFlag::from_document_directory;

bool maintains_tree(const ZRBOOK& book) {
  return book.tree && book.access.has(BookAccess::maintain_tree);
}

void set_indexing_status(ZRCREC& record, RecordStatus outcome) {
  record.status.clear(RecordStatus::indexed | RecordStatus::queued | RecordStatus::in_tree);
  record.status.set(outcome);
}

// A record is stored as waiting for an index job (`queued`), and only said to be in the tree once
// its words are: a writer that dies in between leaves a record that the next job reads again. A
// status that cannot be stored leaves it waiting, which costs that job a read and loses nothing.
void store_indexing_status(ZRBOOK& book, ZRCREC& record, RecordStatus outcome) {
  set_indexing_status(record, outcome);
  const ErrorKeeper keeper(book.api);
  zrcvsw(*book.catalog).put({record.id, record.status});
}

// Among sharers a record's entry stays locked from its write until its status is settled. Another
// process's status stored in between would be overwritten: a writer's news that its words wait,
// or an index job's that its own are in the index.
class EntryHold {
 public:
  EntryHold(ZRBOOK& book, RecordId id, bool wanted = true)
      : book_(book), wanted_(wanted), failed_(wanted && zrcvsw(*book.catalog).hold(id) != 0) {}
  EntryHold(const EntryHold&) = delete;
  EntryHold& operator=(const EntryHold&) = delete;
  ~EntryHold() {
    if (!wanted_) return;
    const ErrorKeeper keeper(book_.api);
    zrcvsw(*book_.catalog).let_go();
  }

  bool failed() const { return failed_; }

 private:
  ZRBOOK& book_;
  bool wanted_;
  bool failed_;
};

int check_header(ZRAPIH* api, const ZRCHDR& header, Site who) {
  if (header.text_field < field::first_text_field) return fail(api, Error::syntax, who);
  auto* chains = api->state.find<FilterChains>();
  if (!chains) return fail(api, Error::not_available, who);
  return chains->knows(api, header.filters) ? 0 : -1;
}

int take_file_time(ZRBOOK& book, ZRCREC& record) {
  const bool is_directory =
      record.status.has(RecordStatus::container) && !record.status.has(RecordStatus::listed);
  const Attribute kind = is_directory ? Attribute::directory : Attribute::regular;
  const AttributeMask needed = kind | Attribute::modified | Attribute::readable;
  ZRFATTR file;
  if (zrbbfatr(book, record, nullptr, needed | Attribute::for_real_user, file) != 0) return -1;
  if (!file.flags.has(needed)) {
    return fail(book.api, file.flags.has(kind) ? Error::no_access : Error::wrong_kind,
                common_write_site);
  }
  record.header->modified = static_cast<std::uint32_t>(file.modified);
  record.header->flags.clear(HeaderFlag::refresh_time);
  return 0;
}

int complete_header(ZRBOOK& book, ZRCREC& record) {
  ZRCHDR& header = *record.header;
  if (check_header(book.api, header, common_write_site) != 0) return -1;
  if (header.flags.has_any(origin_flags)) {
    if (zrbbfrel(book, record, header.flags & origin_flags) < 0) return -1;
    header.flags.clear(origin_flags);
  }
  const bool needs_time = header.flags.has(HeaderFlag::refresh_time) || maintains_tree(book);
  return needs_time ? take_file_time(book, record) : 0;
}

// The old words leave the tree while the old record can still be read, and the new ones enter it
// in the same batch once the new record is stored.
class TreeBatch {
 public:
  TreeBatch(ZRCATH& cursor, ZRBOOK& book, ZRCREC& record)
      : cursor_(cursor), book_(book), record_(record), outcome_(book.api) {}

  /// False when the catalog failed, so that the write cannot go on.
  bool remove_old_words() {
    const auto steps = FollowUp::begin_batch | FollowUp::existed;
    const int result = run(&record_, has_words() ? steps : steps | FollowUp::end_batch);
    is_open_ = result == 0 && has_words();
    return result != follow_up_catalog_failed;
  }

  void finish(bool written, const ZRCREC* shown) {
    if (failed() || !has_words() || (!written && !is_open_)) return;
    Flags<FollowUp> steps = FollowUp::end_batch;
    steps.set(FollowUp::begin_batch, !is_open_);
    steps.set(FollowUp::queue_words, written);
    run(shown, steps);
    outcome_.check(zrcvsw(*book_.catalog).release() == 0);
  }

  bool failed() const { return outcome_.failed(); }
  int result() const { return outcome_.result(); }

 private:
  bool has_words() const {
    return !record_.status.has_any(RecordStatus::removed | RecordStatus::container);
  }
  int run(const ZRCREC* shown, Flags<FollowUp> steps) {
    const int result = book_.tree->follow_up(record_.id, shown, cursor_, book_, steps);
    outcome_.check(result == 0);
    return result;
  }

  ZRCATH& cursor_;
  ZRBOOK& book_;
  ZRCREC& record_;
  FirstFailure outcome_;
  bool is_open_ = false;
};

// A removal takes the old words out of the tree before the record goes. Until it has gone, the
// record waits for an index job, which reads it again if its writer dies in between.
int mark_waiting(CatalogDriver& driver, RecordId id) {
  RecordRef stored{id};
  if (driver.get(stored, {}) != 0) return -1;
  if (stored.status.has_any(RecordStatus::removed | RecordStatus::container)) return 0;
  stored.status.clear(RecordStatus::indexed | RecordStatus::in_tree);
  return driver.put({id, stored.status | RecordStatus::queued});
}

int write_with_follow_up(ZRCATH& cursor, ZRBOOK& book, ZRCREC& record) {
  CatalogDriver& driver = zrcvsw(*book.catalog);
  const RecordId highest = driver.count();
  if (highest < 0) return -1;
  const bool exists = record.id != 0 && record.id <= highest;
  const EntryHold hold(book, record.id);
  if (hold.failed()) return -1;
  TreeBatch batch(cursor, book, record);
  const bool removes = exists && record.status.has(RecordStatus::removed);
  if (removes && mark_waiting(driver, record.id) != 0) return -1;
  if (exists && !batch.remove_old_words()) return -1;
  if (removes && driver.remove(record.id) != 0) return -1;

  // A removal's old words have left the tree already.
  const bool awaits_words = !record.status.has_any(RecordStatus::removed | RecordStatus::container);
  if (record.status.has(RecordStatus::container)) {
    record.status.clear(RecordStatus::in_tree);
  } else {
    set_indexing_status(record, awaits_words ? RecordStatus::queued : RecordStatus::in_tree);
  }
  FirstFailure writing(book.api);
  writing.check(
      0 == (removes ? driver.put({record.id, record.status}) : zrcofmt(*book.catalog, record)));
  batch.finish(!writing.failed(), nullptr);
  if (writing.failed()) return writing.result();
  if (batch.failed()) {
    store_indexing_status(book, record, RecordStatus::queued);
  } else if (awaits_words) {
    store_indexing_status(book, record, RecordStatus::in_tree);
  }
  return batch.result();
}

// The stored fields in their order, with the caller's in the place of (or after) those of their id.
std::vector<ZRCFLD> merged(std::vector<ZRCFLD> stored, const std::vector<ZRCFLD>& given, bool add) {
  std::vector<ZRCFLD> result;
  std::vector<FieldId> placed;
  const auto is_placed = [&](FieldId id) { return std::ranges::count(placed, id) != 0; };
  const auto place = [&](FieldId id) {
    if (is_placed(id)) return;
    placed.push_back(id);
    std::ranges::copy_if(given, std::back_inserter(result),
                         [&](const ZRCFLD& entry) { return entry.id == id; });
  };
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const FieldId id = stored[i].id;
    const bool has_given = std::ranges::count(given, id, &ZRCFLD::id) != 0;
    if (add || !has_given) result.push_back(std::move(stored[i]));
    if (has_given && (!add || (i + 1 < stored.size() && stored[i + 1].id != id))) place(id);
  }
  std::ranges::copy_if(given, std::back_inserter(result),
                       [&](const ZRCFLD& entry) { return !is_placed(entry.id); });
  return result;
}

// The exclusive read keeps the record's lock until the new one is stored.
int merge_into_stored(ZRBOOK& book, ZRCREC& record, Flags<Rewrite> options) {
  ZRCREC stored{.id = record.id};
  Stream fields;
  const FieldSelection everything{every_field.kind | Select::exclusive};
  if (zrcifmt(book.catalog, stored, everything, Move::try_lock, fields) != 0) return -1;
  if (read_fields(fields.get(), stored) != 0) return -1;
  if (date_positions_of(stored) == DatePositions::none) {
    const auto file_date = std::ranges::find(stored.fields, field::date, &ZRCFLD::id);
    if (file_date != stored.fields.end()) stored.fields.erase(file_date);
  }
  stored.fields = merged(std::move(stored.fields), record.fields, options.has(Rewrite::add_fields));
  stored.status = record.status;
  if (options.has(Rewrite::replace_header)) stored.header = record.header;
  if (zrcofmt(*book.catalog, stored, WriteKind::rewrite) != 0) return -1;
  record.time = stored.time;
  return zrfclose(std::move(fields));
}

int rewrite_local(ZRCATH& cursor, ZRBOOK& book, ZRCREC& record, Flags<Rewrite> options) {
  const bool follows_up = maintains_tree(book);
  const EntryHold hold(book, record.id, follows_up);
  if (hold.failed()) return -1;
  TreeBatch batch(cursor, book, record);
  const bool awaits_words = follows_up && !record.status.has(RecordStatus::container);
  if (follows_up) {
    if (!batch.remove_old_words()) return -1;
    if (!batch.failed() && awaits_words) set_indexing_status(record, RecordStatus::queued);
  }
  FirstFailure writing(book.api);
  writing.check(merge_into_stored(book, record, options) == 0);
  if (follows_up) batch.finish(!writing.failed(), &record);
  if (!writing.failed() && !batch.failed()) {
    if (awaits_words) store_indexing_status(book, record, RecordStatus::in_tree);
    return 0;
  }
  store_indexing_status(book, record, RecordStatus::queued);
  return batch.failed() ? batch.result() : writing.result();
}

// The follow-up that waited for a stream's close. After a failed close it only ends an open batch.
int zrcsclse(ZRCATH& cursor, RecordRef record, Flags<FollowUp> steps, bool closed) {
  FirstFailure outcome(cursor.api);
  outcome.check(closed);
  const auto book = zrcfixal(cursor, stream_close_site);
  if (!book) return -1;
  if (!maintains_tree(*book) || (!closed && steps.has(FollowUp::begin_batch))) {
    return outcome.result();
  }
  CatalogDriver& driver = zrcvsw(*book->catalog);
  if (book->tree->follow_up(record.id, nullptr, cursor, *book,
                            closed ? steps : FollowUp::end_batch) != 0) {
    outcome.check(false);
    if (driver.get(record, {}) == 0) driver.put({record.id, record.status | RecordStatus::queued});
  }
  outcome.check(driver.release() == 0);
  return outcome.result();
}

}  // namespace

int zrcswapi(ZRCATH& cursor, RecordId id, Flags<FollowUp> steps) {
  if (!cursor.lent) return fail(cursor.api, Error::bad_argument, stream_close_site);
  cursor.lent->after_close = [&cursor, id, steps](int result) {
    return steps.empty() ? result : zrcsclse(cursor, {id}, steps, result == 0);
  };
  return 0;
}

int zrchwr(ZRAPIH* api, ZRCATH& cursor, ZRCREC& record) {
  if (cursor.flags.has(CursorFlag::read_only)) return fail(api, Error::no_access, write_site);
  if (cursor.lent) return fail(api, Error::record_stream_open, common_write_site);
  const auto book = zrcfixal(cursor, write_site);
  if (!book) return -1;
  if (book->is_remote()) return write_remote_record(cursor, *book, record);
  const bool describes_document = record.header && !record.status.has(RecordStatus::removed);
  if (describes_document && complete_header(*book, record) != 0) return -1;
  if (maintains_tree(*book)) return write_with_follow_up(cursor, *book, record);
  record.status.clear(RecordStatus::in_tree);
  return zrcofmt(*book->catalog, record);
}

int zrcrsi(ZRAPIH* api, ZRCATH& cursor, StatusBits status) {
  const auto book = zrcfixal(cursor, status_site);
  if (!book) return -1;
  if (!book->mode.has(BookMode::write)) return fail(api, Error::no_access, status_site);
  if (book->is_remote()) {
    return std::min(0, ask_server(api, book->connection, "24i", Request::set_status,
                                  cursor.remote_cursor, status));
  }
  if (status.has(RecordStatus::removed) && maintains_tree(*book)) {
    ZRCREC removal{cursor.current, status};
    return zrchwr(api, cursor, removal);
  }
  return zrcvsw(*book->catalog).put({cursor.current, status});
}

int zrcsrwrt(ZRAPIH* api, ZRCATH& cursor, ZRCREC& record, Stream& fields, Flags<Rewrite> options) {
  if (record.status.has(RecordStatus::removed)) return fail(api, Error::syntax, rewrite_site);
  const bool replaces_header = options.has(Rewrite::replace_header);
  if (replaces_header && record.header && check_header(api, *record.header, rewrite_site) != 0) {
    return -1;
  }
  const auto has_id = [](const ZRCFLD& entry) { return entry.id != field::end; };
  if (replaces_header || std::ranges::any_of(record.fields, has_id)) {
    if (cursor.flags.has(CursorFlag::read_only)) return fail(api, Error::no_access, rewrite_site);
    if (cursor.lent) return fail(api, Error::record_stream_open, rewrite_site);
    const auto book = zrcfixal(cursor, rewrite_site);
    if (!book) return -1;
    if (book->is_remote()) return rewrite_remote_record(cursor, *book, record, fields, options);
    if (rewrite_local(cursor, *book, record, options) != 0) return -1;
  }
  if (!options.has(Rewrite::want_stream)) return 0;
  return zrcsread(api, cursor, fields, record, Move::to_id | Move::try_lock, every_field);
}

}  // namespace orvex
