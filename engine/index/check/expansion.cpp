// The second phase of the check pass: directories are walked and list files expanded, so that every
// new document gets a record.

#include <sys/stat.h>

#include <set>

#include "engine/base/paths.h"
#include "engine/index/check/default_fields.h"
#include "engine/index/check/directory_walk.h"
#include "engine/index/check/list_file.h"
#include "engine/index/job.h"
#include "engine/store/document.h"

namespace orvex {
namespace {

// Marks a directory that a walk found. The walk goes into it at once, so take_record does not
// count such a record as due, and it is not walked a second time from its own record.
constexpr StatusBits subdirectory_status = RecordStatus::container | RecordStatus::fresh;
constexpr StatusBits list_file_status = RecordStatus::container | RecordStatus::listed;

/// Gives records to what is new below one directory record.
class Cataloguer final : public DirectoryVisitor {
 public:
  /// Where a directory has been walked before, files that have not changed since `check_date` need
  /// no look.
  Cataloguer(CheckState& state, ZRCATH& cursor, const Acceptance& acceptance, const ZRCHDR& root,
             std::int64_t check_date)
      : state_(state),
        run_(state.run),
        api_(run_.api),
        cursor_(cursor),
        acceptance_(acceptance),
        root_(root),
        check_date_(root.flags.has(HeaderFlag::walked) ? check_date : 0),
        catalog_has_no_files_(state.files + state.list_files + state.added == 0 &&
                              !state.incomplete) {}

  // The test by dates comes before zrwcat, since it spares an unchanged file the lookup in the
  // catalog.
  Then visit(const std::string& path, const ZRFATTR& file) override {
    if (run_.interrupted()) return Then::stop;
    if (file.flags.has(Attribute::directory)) return visit_directory(path, file);
    return file.flags.has(Attribute::regular) && !seen_before(path, file) ? zrwcat(path, file)
                                                                          : Then::go_on;
  }

  void path_too_long(const std::string& path) override {
    run_.log.say(IndexMessage::path_too_long, run_.name, path);
    ++api_->state.get<LeftOutFiles>().long_paths;
  }

 private:
  // Most documents are readable by everyone, which their mode shows without a further call.
  bool may_read(const std::string& path, const ZRFATTR& file) const {
    // A mode of 0644 has all three bits and needs no call; 0640 lacks the last one, so the system
    // is asked. If even that call fails, the file counts as readable, and opening it later
    // decides.
    constexpr mode_t readable_by_all = S_IRUSR | S_IRGRP | S_IROTH;
    if ((file.permissions & readable_by_all) == readable_by_all) return true;
    ZRFATTR granted;
    return zrufgatr(api_, path, no_slot, Attribute::readable, granted) != 0 ||
           granted.flags.has(Attribute::readable);
  }

  /// The file may be readable by the time of the next check, which must then look at it again.
  void may_not_read(const std::string& path) {
    run_.log.say(IndexMessage::may_not_read, run_.name, path);
    ++api_->state.get<LeftOutFiles>().unreadable;
    // While this is set, expand_containers does not store a new check date, so the next check
    // compares with the old one.
    state_.incomplete = true;
  }

  ZRCREC record_for(const std::string& path, const ZRFATTR& file, StatusBits status) const {
    std::string name = path;
    // Changes the name in place, and both the fields and the header below use the changed name,
    // not the path on the disk.
    zrufrel(api_, name, run_.key("PTH"));
    ZRCREC record{.status = status, .fields = zrcdffld(api_, name, root_.name, file)};
    record.header = {
        static_cast<std::uint32_t>(file.modified), root_.text_field, {}, name, root_.filters};
    return record;
  }

  /// As `zrcssdup`, but a record that is on its way out does not count: its file has come back.
  /// Nor does one that is damaged.
  int find(const std::string& path, const ZRCREC& probe, ZRCREC& known) {
    Stream unused;
    int found = 0;
    do {
      // Each turn goes on one past the last match: if record 4 matches but is removed, the next
      // lookup starts at 5. The caller must pass a new record in `known`, so that the first lookup
      // starts at the beginning. A positive result is a live record, 0 is none, and a negative one
      // is a failure.
      found = zrcssdup(api_, cursor_, unused, probe, known.id + 1, known);
    } while (found > 0 && known.status.has(RecordStatus::removed));
    if (found >= 0) return found;
    // Only records that cannot be read could have been the file's, and they go in this job.
    if (zregerr(api_) == Error::catalog_inconsistent) return 0;
    // The caller passes over this entry, and the incomplete state makes the next check look at it
    // again.
    state_.incomplete = true;
    if (zregerr(api_) == Error::locked) {
      print_message(api_, stderr, IndexMessage::look_up_locked, run_.log.program(), path);
    } else {
      run_.failed("zrcsdup");
    }
    return found;
  }

  Then visit_directory(const std::string& path, const ZRFATTR& directory) {
    constexpr AttributeMask access = Attribute::readable | Attribute::executable;
    ZRFATTR granted;
    if (!acceptance_.takes_directory(path)) return Then::go_on;
    if (zrufgatr(api_, path, no_slot, access, granted) != 0) {
      // Its files will look old by the time that they can be reached.
      state_.incomplete = true;
      return Then::go_on;
    }
    if (!granted.flags.has(access)) {
      may_not_read(path);
      return Then::go_on;
    }
    ZRCREC record = record_for(path, directory, subdirectory_status);
    ZRCREC known;
    const int found = find(path, record, known);
    if (found < 0) return Then::go_on;
    if (found == 0 && !state_.write(cursor_, record)) return Then::stop;
    // A directory that is new or was never fully walked may hold files older than the last check,
    // as when it was moved here. Its files are therefore looked at whatever their dates; see
    // seen_before.
    if (found == 0 || !known.header->flags.has(HeaderFlag::walked)) new_directories_.insert(path);
    if (run_.wants(JobOption::echo)) run_.job.zripmsg(JobCode::walking, 0, path);
    // A directory that already has a record is entered too, since new files may lie below it.
    return Then::descend;
  }

  bool seen_before(const std::string& path, const ZRFATTR& file) const {
    // A change in the very second of the last check counts as new, since it may have come after
    // the look: with a check date of 1000, 999 is old and 1000 is not. A check date of 0 makes
    // files count as unseen.
    if (file.changed >= check_date_ || new_directories_.contains(directory_of(path))) return false;
    // A new link to an old file is a new document.
    struct stat link {};
    // The attributes of `file` are those of the link's target, so lstat is needed to get the date
    // of the link itself.
    return ::lstat(path.c_str(), &link) == 0 && link.st_ctime < check_date_;
  }

  /// Catalogs a file, unless it has a record or is no document.
  Then zrwcat(const std::string& path, const ZRFATTR& file) {
    // Filters with both "!" and "@" make the file a list: it gets a container record, and its
    // entries become records of their own.
    const bool is_list = root_.filters.find('!') != root_.filters.npos &&
                         root_.filters.find('@') != root_.filters.npos;
    ZRCREC record = record_for(path, file, is_list ? list_file_status : RecordStatus::fresh);
    ZRCREC known;
    // A negative result from a failed lookup also leaves the file out; adding it then could give
    // it a second record.
    if (!catalog_has_no_files_ && find(path, record, known) != 0) return Then::go_on;
    if (!may_read(path, file)) {
      may_not_read(path);
      return Then::go_on;
    }
    if (!acceptance_.zrflchk(path, root_.filters)) return Then::go_on;
    // The record is written before the list is expanded, as the steps that follow need its id.
    if (!state_.write(cursor_, record)) return Then::stop;
    if (run_.wants(JobOption::verbose)) run_.log.say(IndexMessage::document_added, path, record.id);
    ++state_.added;
    return !is_list || expand_new_list(path, record) ? Then::go_on : Then::stop;
  }

  bool expand_new_list(const std::string& path, ZRCREC& record) {
    if (!zrflbxp(state_, cursor_, path, *record.header)) return false;
    // The expansion writes the members through the same cursor, so the cursor must be brought back
    // to the list's record before its status is set.
    RecordRef place{record.id};
    if (zrcrgi(api_, cursor_, place, Move::to_id) != 0) return state_.fail("zrcsput");
    // Set only after the whole list was read. From then on the record is both listed and indexed,
    // which take_record does not count as due.
    return state_.set_status(cursor_, record, record.status | RecordStatus::indexed);
  }

  CheckState& state_;
  const IndexRun& run_;
  ZRAPIH* api_;
  ZRCATH& cursor_;
  const Acceptance& acceptance_;
  // Refers to the header in the record that Expansion holds, so that record must not be read anew
  // while the walk lasts.
  const ZRCHDR& root_;
  const std::int64_t check_date_;
  // Fixed when the walk of a root begins, and not changed by the files that this walk adds. It
  // spares the first filling of a catalog one lookup per file.
  const bool catalog_has_no_files_;
  std::set<std::string> new_directories_;
};

// Reads through the catalog and does the work that each container record asks for. One cursor
// reads the containers and another writes the additions, so that adding a record does not lose the
// place of the reading.
class Expansion {
 public:
  Expansion(CheckState& state, ZRCATH& containers, ZRCATH& additions, std::int64_t check_date)
      : state_(state),
        run_(state.run),
        api_(run_.api),
        containers_(containers),
        additions_(additions),
        acceptance_(api_),
        check_date_(check_date) {}

  void expand() {
    // With 2 directories and 1 list the count starts at 3, and the loop ends after the third due
    // record without reading on to the end.
    int work = state_.directories_to_walk + state_.lists_to_expand;
    while (work > 0 && !run_.interrupted() && !state_.failure) {
      Stream unused;
      if (zrcsread(api_, containers_, unused, record_, Move::try_lock, header_only) == 0) {
        work -= take_record();
      } else if (zregerr(api_) == Error::locked) {
        state_.pass_locked(record_.id);
      } else if (zregerr(api_) == Error::end_of_data) {
        return;
      } else if (zregerr(api_) != Error::catalog_inconsistent) {
        // This failure ends the loop. An inconsistent record is no failure here: the next turn
        // simply reads on.
        state_.fail("zrcread2");
      }
    }
  }

 private:
  /// True when the record was one of those counted as work.
  bool take_record() {
    const StatusBits status = record_.status;
    const bool orphaned = is_list_member(status) && status.has(RecordStatus::removed);
    // A combined mask asks for all of its bits. A listed container is thus still due until it is
    // also indexed, and a container is left out as a subdirectory only when it is also fresh.
    const bool is_due = status.has(RecordStatus::container) && !status.has(RecordStatus::removed) &&
                        !status.has(RecordStatus::listed | RecordStatus::indexed) &&
                        !status.has(subdirectory_status);
    std::string path;
    // A due record without a usable path returns false, so it is not taken off the work, and the
    // loop may then run to the end of the catalog.
    if (!record_.header || !(orphaned || is_due) ||
        zrufma(api_, record_.header->name, run_.collection, path) <= 0) {
      return false;
    }
    if (orphaned) {
      settle_member(path);
    } else if (is_directory(status)) {
      walk(path);
    } else {
      expand_list(path);
    }
    return is_due;
  }

  Error examine(const std::string& path, ZRFATTR& file) const {
    return zrufgatr(api_, path, no_slot, Attribute::readable, file) == 0 ? Error::none
                                                                         : zregerr(api_);
  }

  /// No expansion has found this member again. It goes, unless its list could not be looked at.
  void settle_member(const std::string& path) {
    ZRFATTR file;
    const Error error = examine(path, file);
    // The path is that of the list, since a member's header carries the name of its list. If the
    // list is there but no longer names the member, or is gone, the member goes. With another
    // error, such as a refused access, the member stays and loses its removed mark.
    const bool goes = error == Error::none || error == Error::not_found;
    state_.set_status(
        containers_, record_,
        record_.status.without(RecordStatus::queued |
                               (goes ? RecordStatus::indexed : RecordStatus::removed)));
    ++(goes ? state_.removals : state_.pending);
  }

  void walk(const std::string& path) {
    const bool detailed = run_.wants(JobOption::detail);
    if (detailed)
      run_.log.say(IndexMessage::directory_record, record_.header->name, record_.status.word());
    if (detailed) run_.log.say(IndexMessage::walk_begins, path);
    run_.job.zripmsg(JobCode::walking, record_.id, path);
    // Made anew for each root, so the set of new directories holds only those of this walk.
    Cataloguer cataloguer(state_, additions_, acceptance_, *record_.header, check_date_);
    // A stopped walk needs no handling here, as the loop in expand tests for interruption and
    // failure before its next turn.
    if (zruttw(api_, path, cataloguer) == WalkResult::cannot_open) {
      run_.log.say(zregerr(api_) == Error::no_access ? IndexMessage::document_forbidden
                                                     : IndexMessage::directory_unreadable,
                   path, record_.header->filters, record_.id);
      state_.incomplete = true;
    }
    if (detailed) run_.log.say(IndexMessage::walk_ends, path);
  }

  void expand_list(const std::string& path) {
    ZRFATTR file;
    const Error error = examine(path, file);
    // A list that no longer exists loses its own record; its members are dealt with in
    // settle_member.
    if (error == Error::not_found) state_.erase(containers_, record_.id);
    if (error == Error::none && file.flags.has(Attribute::readable) &&
        zrflbxp(state_, additions_, path, *record_.header)) {
      // A list that is unreadable, or whose expansion broke off, does not get this mark.
      state_.set_status(containers_, record_, record_.status | RecordStatus::indexed);
    }
  }

  CheckState& state_;
  const IndexRun& run_;
  ZRAPIH* api_;
  ZRCATH& containers_;
  ZRCATH& additions_;
  const Acceptance acceptance_;
  const std::int64_t check_date_;
  ZRCREC record_;
};

// Sets the flag that lets later checks trust the check date below a directory. It may run only
// after a complete check whose date has been stored; otherwise files that were left out would
// count as seen.
void mark_directories_as_walked(CheckState& state) {
  ZRAPIH* api = state.run.api;
  const auto cursor = zrchop(api, state.run.collection, RecordStatus::container,
                             RecordStatus::removed | RecordStatus::listed, CursorFlag::write);
  if (!cursor) {
    state.fail("zrcreopn(ch1)");
    return;
  }
  for (ZRCREC record; !state.failure;) {
    if (zrchrd(api, *cursor, record, Move::try_lock) != 0) {
      if (zregerr(api) == Error::end_of_data) return;
      if (zregerr(api) == Error::locked) {
        // A locked directory keeps its unwalked state, so the next check looks at all its files
        // whatever their dates.
        state.pass_locked(record.id);
      } else {
        state.fail("zrcread");
      }
    } else if (record.header && !record.header->flags.has(HeaderFlag::walked)) {
      record.header->flags.set(HeaderFlag::walked);
      state.write(*cursor, record);
    }
  }
}

}  // namespace

void expand_containers(CheckState& state, std::int64_t started) {
  const IndexRun& run = state.run;
  auto containers =
      zrchop(run.api, run.collection, {}, {}, CursorFlag::write | CursorFlag::status_only);
  auto additions = zrchop(run.api, run.collection, {}, {}, CursorFlag::write);
  std::int32_t last_check = 0;
  if (!containers || !additions ||
      zrbhgi(run.api, run.collection, Item::ZRCCHKDAT, last_check) != 0) {
    state.fail(containers && additions ? "zrbstat" : "zrcreopn");
    return;
  }
  // A rebuild gives every file that was once turned down another chance.
  const std::int64_t check_date = run.wants(JobOption::rebuild) || state.damage_met
                                      ? 0
                                      : static_cast<std::uint32_t>(last_check);
  const BulkChange bulk(*additions);
  Expansion(state, *containers, *additions, check_date).expand();
  // Both cursors are closed before the date is stored, since closing can still fail, and a failure
  // must keep the old date.
  if (zrchcl(run.api, std::move(additions)) != 0) state.fail("XIT zrcclose(ch1)");
  if (zrchcl(run.api, std::move(containers)) != 0) state.fail("XIT zrcclose(ch2)");
  if (state.incomplete || state.failure || run.interrupted()) return;

  // Stores the time at which the pass began, not the present: a file changed during the walk then
  // has a later date and is looked at next time.
  if (zrbhsi(run.api, run.collection, Item::ZRCCHKDAT, static_cast<std::int32_t>(started)) != 0) {
    state.fail("zrbset(ZRCCHKDAT)");
  } else if (state.directories_to_walk > 0) {
    mark_directories_as_walked(state);
  }
}

}  // namespace orvex
