/*
 * Writes a new dictionary and postings pair from a merge, and brings the record statuses in the
 * catalog up to date with what has been applied. For the pair, the merge feeds a writer, and the
 * block index is built only once that writer has finished, because it is computed from the written
 * files. For the catalog, one walk over a cursor settles the records that carry the applied status
 * and finds out whether the others justify another round. Both halves stop early when the run is
 * interrupted.
 */
#include "engine/index/update/new_pair.h"

#include "engine/index/free_space.h"
#include "engine/index/update/finishing.h"
#include "engine/store/document.h"

namespace orvex {
namespace {

constexpr Site new_pair_site{183};

// If the merge fails while the writer is sound, the writer is not finished. If the writer itself
// failed, zrioix is still called.
bool write_pair(const IndexRun& run, const std::function<bool(ZRDCTWR&)>& merge) {
  const auto writer = ZRDCTWR::zrioin(run.log, run.api, run.key("DUP"), run.key("RUP"));
  // A writer that has failed explains that when it is finished.
  if (!writer || (!merge(*writer) && !writer->failed()) || !writer->zrioix()) return false;
  if (run.wants(JobOption::verbose))
    run.log.say(IndexMessage::terms_written, writer->term_count(), writer->occurrence_count());
  return true;
}

class FollowUpWalk {
 public:
  FollowUpWalk(const IndexRun& run, RecordStatus applied, ZRCATH& cursor)
      : run_(run), api_(run.api), applied_(applied), cursor_(cursor) {}

  // An interruption ends the walk with true, just as the end of the data does. A locked record is
  // logged and passed over.
  bool walk() {
    for (RecordRef record; !run_.interrupted();) {
      if (zrcrgi(api_, cursor_, record, Move::try_lock) != 0) {
        if (zregerr(api_) != Error::locked)
          return zregerr(api_) == Error::end_of_data || run_.failed("zrcsget");
        run_.log.say(IndexMessage::record_locked, record.id);
      } else if (!(record.status.has(applied_) ? settle(record) : note_waiting(record))) {
        return false;
      }
    }
    return true;
  }

  bool any_waits() const { return any_waits_; }

 private:
  bool settle(RecordRef record) {
    // For example, a record with the applied status and fresh keeps neither and gains indexed.
    // Other bits stay.
    StatusBits status =
        record.status.without(applied_ | RecordStatus::fresh | RecordStatus::in_tree) |
        RecordStatus::indexed;
    if (record.status.has(RecordStatus::removed)) {
      if (zrcdel(api_, cursor_, record.id) == 0) return true;
      if (zregerr(api_) != Error::catalog_inconsistent) return run_.failed("zrcdel");
      run_.log.say(IndexMessage::record_damaged, record.id);
      run_.log.say(IndexMessage::document_removed, "\"\"", record.id);
      // The damaged record could not be deleted, so its status is overwritten as free instead.
      status = free_status;
    }
    return zrcrsi(api_, cursor_, status) == 0 || run_.failed("zrcsput");
  }

  /// Another round is of use only for a removal, or for a document that can be read.
  bool note_waiting(RecordRef place) {
    if (applied_ == RecordStatus::in_tree) run_.log.say(IndexMessage::not_in_tree, place.id);
    any_waits_ =
        any_waits_ || applied_ == RecordStatus::in_tree || place.status.has(RecordStatus::removed);
    // One waiting record settles the answer, so later records are spared the header read and the
    // file check below.
    if (any_waits_) return true;
    ZRCREC record{place.id};
    Stream unused;
    if (zrcsread(api_, cursor_, unused, record, Move::to_id | Move::try_lock, header_only) != 0) {
      any_waits_ = zregerr(api_) == Error::catalog_inconsistent;
      return any_waits_ || run_.failed("zrcsread");
    }
    std::string path;
    ZRFATTR file;
    // A record without a header counts as waiting. Otherwise the name must yield a path before the
    // attributes are asked for, and the file must be readable.
    any_waits_ = !record.header || (zrufma(api_, record.header->name, run_.collection, path) > 0 &&
                                    zrufgatr(api_, path, no_slot, Attribute::readable, file) == 0 &&
                                    file.flags.has(Attribute::readable));
    if (!any_waits_) {
      run_.log.say(IndexMessage::document_forbidden, path.empty() ? record.header->name : path,
                   record.header->filters, record.id);
    }
    return true;
  }

  const IndexRun& run_;
  ZRAPIH* api_;
  RecordStatus applied_;
  ZRCATH& cursor_;
  bool any_waits_ = false;
};

}  // namespace

PassResult zrisnew(const IndexRun& run, const std::function<bool(ZRDCTWR&)>& merge) {
  for (const auto* key : {"DUP", "RUP"}) {
    if (zrfgrk(run.api, key, run.configuration)) continue;
    run.failed("zrufgval");
    return PassResult::failed;
  }
  IndexBuild build = IndexBuild::failed;
  // If writing fails or the run is interrupted first, build keeps its initial value, and the work
  // files are removed below.
  if (write_pair(run, merge) && !run.interrupted())
    build = zrixbld(run.api, run.log, run.key("DUP"), run.key("RUP"));
  if (build == IndexBuild::built) return PassResult::done;
  if (!run.interrupted()) zrispsum(run);
  // After a format error both files are kept. Any other failure removes them.
  if (build != IndexBuild::format_error) {
    remove_work_file(run, "DUP");
    remove_work_file(run, "RUP");
  }
  return run.interrupted() ? run.stop(new_pair_site) : PassResult::failed;
}

std::optional<bool> zrixupdc(const IndexRun& run, RecordStatus applied) {
  auto cursor = run.open_cursor({}, RecordStatus::indexed | RecordStatus::container,
                                CursorFlag::write | CursorFlag::status_only);
  if (!cursor) return std::nullopt;
  FollowUpWalk walk(run, applied, *cursor);
  if (!walk.walk()) return std::nullopt;
  // The answer counts only if the cursor also closes without error. The walk refers to the cursor,
  // so it must be over before the cursor is given away.
  if (zrchcl(run.api, std::move(cursor)) == 0) return walk.any_waits();
  run.failed("zrcclose");
  return std::nullopt;
}

}  // namespace orvex
