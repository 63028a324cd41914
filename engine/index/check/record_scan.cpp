// The first phase of the check pass: each record is compared with the file that it names.

#include <sys/stat.h>

#include "engine/index/check/default_fields.h"
#include "engine/index/check/state.h"
#include "engine/store/document.h"

namespace orvex {
namespace {

/// Without these a record waits for the word pass.
constexpr StatusBits indexing_bits = RecordStatus::indexed | RecordStatus::queued;

timespec exact_time_of(const std::string& path) {
  struct stat file {};
  return ::stat(path.c_str(), &file) == 0 ? file.st_mtim : timespec{};
}

class RecordScan {
 public:
  RecordScan(CheckState& state, ZRCATH& cursor)
      : state_(state),
        run_(state.run),
        api_(run_.api),
        cursor_(cursor),
        rebuilds_(run_.wants(JobOption::rebuild)),
        index_written_(exact_time_of(run_.key("DCT"))) {}

  /// Records that others add meanwhile are left to the next job.
  void scan(RecordId highest) {
    while (!run_.interrupted()) {
      const bool read = zrchrd(api_, cursor_, record_, Move::try_lock) == 0;
      if (record_.id > highest || (!read && !pass_unreadable())) return;
      if (read) check();
    }
  }

 private:
  /// The list file whose members are being met.
  struct CurrentList {
    std::string name;
    StatusBits status;
  };

  const std::string& name() const { return record_.header->name; }
  bool has(StatusBits bits) const { return record_.status.has(bits); }
  void set_status(StatusBits status) { state_.set_status(cursor_, record_, status); }

  template <typename... Arguments>
  void say_with(JobOption option, IndexMessage message, const Arguments&... arguments) const {
    if (run_.wants(option)) run_.log.say(message, arguments...);
  }

  bool pass_unreadable() {
    if (zregerr(api_) == Error::locked) {
      state_.pass_locked(record_.id);
      return true;
    }
    if (zregerr(api_) != Error::catalog_inconsistent)
      return zregerr(api_) != Error::end_of_data && state_.fail("zrcread1");
    // Its status may be the damage itself, and only its words in the tree are sure to need it: the
    // record goes, with any words of its number, and the walk finds its document again.
    run_.log.say(IndexMessage::record_damaged, record_.id);
    state_.incomplete = true;
    state_.damage_met = true;
    ++state_.removals;
    RecordRef place{record_.id};
    // A status that no writer leaves fails the move too, which still tells it.
    if (zrcrgi(api_, cursor_, place, Move::to_id) != 0 &&
        zregerr(api_) != Error::catalog_inconsistent) {
      return state_.fail("zrcread1");
    }
    record_.status = place.status;
    set_status((place.status & RecordStatus::in_tree) | RecordStatus::removed);
    return true;
  }

  void check() {
    if (has(RecordStatus::removed) && !rebuilds_) {
      if (has(RecordStatus::listed)) set_status(record_.status | RecordStatus::queued);
      ++state_.removals;
      return;
    }
    say_with(JobOption::detail, IndexMessage::record_seen, record_.id, record_.status.word(),
             record_.header ? name() : "");
    if (has(RecordStatus::removed)) {
      state_.erase(cursor_, record_.id);
    } else if (rebuilds_ && is_list_member(record_.status)) {
      await_list();
    } else if (!record_.header) {
      check_record_without_file();
    } else {
      check_file();
    }
  }

  /// A member goes, unless the coming expansion of its list file finds it again.
  void await_list() {
    set_status(record_.status.without(RecordStatus::indexed) | RecordStatus::removed |
               RecordStatus::queued);
  }

  void reset(StatusBits status) {
    if (status != record_.status)
      say_with(JobOption::verbose, IndexMessage::document_reset, record_.id);
    set_status(status);
  }

  void check_record_without_file() {
    const StatusBits waiting = record_.status.without(indexing_bits | RecordStatus::in_tree);
    if (rebuilds_) {
      reset(waiting | RecordStatus::fresh);
    } else if (state_.tree_emptied && has(RecordStatus::in_tree)) {
      reset(waiting);
    }
    state_.pending += !has(RecordStatus::indexed);
  }

  /// The members of a list follow one another, and their file is examined once.
  Error examine() {
    std::string path;
    if (zrufma(api_, name(), run_.collection, path) <= 0) return Error::too_long;
    if (path == path_) return file_error_;
    path_ = path;
    AttributeMask request =
        Attribute::regular | Attribute::directory | Attribute::modified | Attribute::owner;
    request.set(Attribute::readable | Attribute::executable, is_directory(record_.status));
    return file_error_ =
               zrufgatr(api_, path_, no_slot, request, file_) == 0 ? Error::none : zregerr(api_);
  }

  void check_file() {
    const Error error = examine();
    if (error == Error::no_access) return pass_inaccessible();
    if (error != Error::none) return remove();
    if (is_directory(record_.status)) return check_directory();
    if (!file_.flags.has(Attribute::regular)) {
      say_with(JobOption::detail, IndexMessage::no_longer_file, name(), record_.id);
      return remove();
    }
    if (is_list_member(record_.status)) return check_member();

    ++(has(RecordStatus::container) ? state_.list_files : state_.files);
    if (file_has_changed()) {
      note_change();
    } else if (rebuilds_) {
      reset(waiting_status());
    }
    if (has(RecordStatus::container)) list_ = {name(), record_.status};
    if (has(RecordStatus::indexed)) return;
    ++state_.pending;
    state_.lists_to_expand += has(RecordStatus::container);
  }

  /// A record keeps whole seconds only. Within the second in which the index was written, the exact
  /// times must tell whether the file came later.
  bool file_has_changed() const {
    if (record_.header->modified != static_cast<std::uint32_t>(file_.modified)) return true;
    return file_.modified == index_written_.tv_sec &&
           exact_time_of(path_).tv_nsec >= index_written_.tv_nsec;
  }

  StatusBits waiting_status() const {
    StatusBits status = record_.status.without(indexing_bits);
    if (rebuilds_ && !has(RecordStatus::container)) status.set(RecordStatus::fresh);
    return status;
  }

  /// The file may well be there, so its record and its words stay.
  void pass_inaccessible() {
    if (is_directory(record_.status)) {
      state_.directories_to_walk += !has(RecordStatus::fresh);
      return;
    }
    if (rebuilds_) reset(waiting_status());
    ++(has(RecordStatus::container) ? state_.list_files : state_.files);
  }

  /// A record can go at once when the index holds no words of it.
  void remove() {
    say_with(JobOption::verbose, IndexMessage::document_removed, name(), record_.id);
    if (rebuilds_ || has(RecordStatus::container)) {
      state_.erase(cursor_, record_.id);
    } else {
      set_status(record_.status.without(indexing_bits) | RecordStatus::removed);
      ++state_.removals;
    }
  }

  void check_directory() {
    if (!file_.flags.has(Attribute::directory)) {
      say_with(JobOption::detail, IndexMessage::no_longer_directory, name(), record_.id);
      state_.erase(cursor_, record_.id);
      return;
    }
    const bool can_walk = file_.flags.has(Attribute::readable | Attribute::executable);
    if (!can_walk) run_.log.say(IndexMessage::cannot_read, path_);
    state_.directories_to_walk += !has(RecordStatus::fresh);
    if (zrcnino(record_, file_)) return;
    say_with(JobOption::detail, IndexMessage::directory_replaced, name(), record_.id);
    record_.header->flags.clear(HeaderFlag::walked);
    put_field(record_, inode_field(file_));
    state_.write(cursor_, record_);
  }

  /// A record whose words are in the index keeps its time and fields while they are the ones
  /// searched: the word pass gives it the new ones with the new words.
  void note_change() {
    say_with(JobOption::verbose, IndexMessage::document_changed, name(), record_.id);
    if (!rebuilds_ && !has(RecordStatus::fresh)) {
      set_status(waiting_status());
      return;
    }
    record_.status = waiting_status();
    record_.header->modified = static_cast<std::uint32_t>(file_.modified);
    const auto owner = owner_field(api_, file_);
    if (owner && find_field(record_, owner->id)) put_field(record_, *owner);
    state_.write(cursor_, record_);
  }

  void check_member() {
    ++state_.files;
    if (name() != list_.name) find_list();
    const bool list_unchanged =
        list_.status.has(RecordStatus::indexed) && !list_.status.has(RecordStatus::removed);
    if (!list_unchanged && (list_.status.has(RecordStatus::removed) || !member_has_its_time())) {
      say_with(JobOption::verbose, IndexMessage::document_changed, name(), record_.id);
      await_list();
    }
    state_.pending += !has(RecordStatus::indexed);
  }

  bool member_has_its_time() const {
    ZRFATTR member;
    return zrfulatr(api_, nullptr, path_, record_.header->filters, Attribute::modified, member) ==
               0 &&
           member.flags.has(Attribute::modified) &&
           static_cast<std::uint32_t>(member.modified) == record_.header->modified;
  }

  void find_list() {
    say_with(JobOption::detail, IndexMessage::seeking_list, name());
    ZRCREC found{.status = record_.status | RecordStatus::container, .header = record_.header};
    found.status.clear(RecordStatus::fresh);
    Stream unused;
    const int result = zrcssdup(api_, cursor_, unused, found, 1, found);
    say_with(JobOption::detail,
             result > 0 ? IndexMessage::list_found : IndexMessage::list_not_found, name());
    // When the look-up itself fails, the members are left as they are.
    list_ = {name(), result > 0 ? found.status : result == 0 ? free_status : RecordStatus::indexed};
  }

  CheckState& state_;
  const IndexRun& run_;
  ZRAPIH* api_;
  ZRCATH& cursor_;
  const bool rebuilds_;
  const timespec index_written_;
  ZRCREC record_;
  CurrentList list_;
  /// The file last examined.
  std::string path_;
  ZRFATTR file_;
  Error file_error_ = Error::none;
};

}  // namespace

void scan_records(CheckState& state) {
  const IndexRun& run = state.run;
  std::int32_t highest = 0;
  auto cursor = zrchop(run.api, run.collection, {}, {}, CursorFlag::write);
  if (!cursor || zrbhgi(run.api, run.collection, Item::highest_record, highest) != 0) {
    state.fail(cursor ? "zrbstat" : "zrcopen");
    return;
  }
  if (run.wants(JobOption::detail)) run.log.say(IndexMessage::highest_document, highest);
  const BulkChange bulk(*cursor);
  RecordScan(state, *cursor).scan(highest);
  if (zrchcl(run.api, std::move(cursor)) != 0) state.fail("XIT zrcclose(ch1)");
}

}  // namespace orvex
