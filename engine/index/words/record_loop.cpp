#include "engine/index/words/record_loop.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "engine/base/dates.h"
#include "engine/base/file_stream.h"
#include "engine/index/check/default_fields.h"
#include "engine/index/filter_chain.h"
#include "engine/index/job/rounds.h"
#include "engine/store/document.h"
#include "engine/store/text/captured_fields.h"

namespace orvex {
namespace {

constexpr Site pass_site{196};

/// What the loop does after a record.
enum class Then { go_on, stop_early, fail };

/// A record holds its file's time in whole seconds, so a file that is read within the second of its
/// last change could change again unnoticed.
void wait_out_second(std::uint32_t modified) {
  using namespace std::chrono_literals;
  while (static_cast<std::uint32_t>(zrutime()) == modified) std::this_thread::sleep_for(10ms);
}

/// Has capture on while it lives, and tells the catalog the most that one document needed, and how
/// large the mark area grew.
class CaptureScope {
 public:
  explicit CaptureScope(const IndexRun& run) : run_(run) {
    zrfcinit(run.api);
    const auto stored = run.item(Item::capture_word_e, "zrfcinit");
    if (stored && *stored != unset_item) mark_area_.size = static_cast<std::uint16_t>(*stored);
    first_mark_area_ = mark_area_.size;
  }
  CaptureScope(const CaptureScope&) = delete;
  CaptureScope& operator=(const CaptureScope&) = delete;
  ~CaptureScope() { zrfcterm(run_.api); }

  /// The fields of the document just read.
  std::vector<ZRCFLD> fields(ByteView marks) {
    std::vector<ZRCFLD> result;
    if (!marks.empty()) result.push_back({field::binary, std::string(text_of(marks))});
    std::size_t bytes = 0;
    for (const auto& [id, value] : captured_fields(run_.api)) {
      result.push_back({id, value});
      bytes += value.size() + 1;
    }
    value_bytes_ = std::max(value_bytes_, bytes);
    entries_ = std::max(entries_, result.size());
    return result;
  }

  MarkArea& mark_area() { return mark_area_; }

  bool store_sizes() const {
    return raise(Item::capture_word_d, value_bytes_) && store_mark_area() &&
           raise(Item::capture_word_f, entries_);
  }

 private:
  static constexpr std::int32_t unset_item = 0xFFFF;

  bool store_mark_area() const {
    return mark_area_.size == first_mark_area_ ||
           zrbhsi(run_.api, run_.collection, Item::capture_word_e, mark_area_.size) == 0 ||
           run_.failed("zrfcterm");
  }

  bool raise(Item item, std::size_t needed) const {
    const auto stored = run_.item(item, "zrfcterm");
    return stored &&
           (std::cmp_less_equal(needed, *stored) ||
            zrbhsi(run_.api, run_.collection, item, static_cast<std::int32_t>(needed)) == 0 ||
            run_.failed("zrfcterm"));
  }

  const IndexRun& run_;
  std::size_t value_bytes_ = 0;
  std::size_t entries_ = 0;
  MarkArea mark_area_;
  std::uint16_t first_mark_area_ = 0;
};

class RecordLoop {
 public:
  RecordLoop(const IndexRun& run, ZRIVM& machine, SortStage& sort, std::optional<FreeSpace>& space,
             ZRCATH& cursor)
      : run_(run),
        api_(run.api),
        log_(run.log),
        machine_(machine),
        sort_(sort),
        space_(space),
        cursor_(cursor),
        capture_(run) {}

  bool run(std::int64_t limit) {
    for (;;) {
      if (run_.interrupted()) return false;
      Then then = Then::stop_early;
      if (sort_.zrislim() < limit) {
        const bool read = zrchrd(api_, cursor_, record_, Move::try_lock) == 0;
        if (!read && zregerr(api_) == Error::end_of_data) break;
        then = read ? take_record() : pass_unreadable_record();
      }
      if (then == Then::fail) return false;
      if (then == Then::stop_early) return unqueue_the_rest() && capture_.store_sizes();
    }
    return capture_.store_sizes();
  }

  const WordCounts& counts() const { return counts_; }

 private:
  std::string_view name() const {
    return record_.header ? std::string_view(record_.header->name) : "\"\"";
  }
  bool verbose() const { return run_.wants(JobOption::verbose); }

  bool set_status(StatusBits status) {
    if (status == std::exchange(record_.status, status)) return true;
    return zrcrsi(api_, cursor_, status) == 0 || run_.failed("zrcsput");
  }

  /// An earlier job may have left the status on records that this pass has not reached.
  bool unqueue_the_rest() {
    for (RecordRef rest; zrcrgi(api_, cursor_, rest, Move::pass_locks) == 0;) {
      record_.status = rest.status;
      if (!set_status(rest.status.without(RecordStatus::queued))) return false;
    }
    return zregerr(api_) == Error::end_of_data || run_.failed("zrcsget");
  }

  Then skip(bool logged) {
    ++counts_.skipped;
    if (logged) log_.say(IndexMessage::document_skipped, name(), record_.id);
    return set_status(record_.status.without(RecordStatus::queued)) ? Then::go_on : Then::fail;
  }

  bool can_queue() const {
    return record_.status.has(RecordStatus::fresh) || counts_.removals_queued < most_removals;
  }

  bool queue_removal() {
    ++counts_.removals_queued;
    return set_status(record_.status | RecordStatus::queued) &&
           sort_.buffer().add_removal(document_number(record_, run_.catalog_flags)) == 0;
  }

  /// Unless the record is new, its old words must go.
  bool queue_for_indexing() {
    return record_.status.has(RecordStatus::fresh)
               ? set_status(record_.status.without(RecordStatus::fresh) | RecordStatus::queued)
               : queue_removal();
  }

  Then remove(bool logged) {
    if (!set_status(record_.status | RecordStatus::removed)) return Then::fail;
    if (counts_.removals_queued == most_removals) return skip(logged);
    ++counts_.removed;
    if (logged) log_.say(IndexMessage::document_removed, name(), record_.id);
    return queue_removal() ? Then::go_on : Then::fail;
  }

  /// The lock may be gone by the update, which must not take the record for one of this pass.
  Then pass_locked_record() {
    log_.say(IndexMessage::record_locked, record_.id);
    RecordRef locked{record_.id};
    const bool waits = zrcrgi(api_, cursor_, locked, Move::to_id) == 0;
    record_.status = waits ? locked.status : StatusBits{};
    return skip(false);
  }

  Then pass_unreadable_record() {
    if (zregerr(api_) == Error::locked) return pass_locked_record();
    // Only a record that is itself damaged is given up; a failing disk is no reason to lose one.
    if (zregerr(api_) != Error::catalog_inconsistent) {
      run_.failed("zrcread");
      return Then::fail;
    }
    log_.say(IndexMessage::record_damaged, record_.id);
    log_.say(IndexMessage::damaged_record_removed, record_.id);
    record_ = {.id = record_.id};
    return remove(false);
  }

  Then take_record() {
    if (record_.status.has(RecordStatus::removed)) return remove(verbose());
    if (verbose()) log_.say(IndexMessage::indexing_document, name(), record_.id);
    run_.job.zripmsg(JobCode::document_taken, record_.id, record_.header ? name() : "");
    if (!can_queue()) return skip(verbose());
    if (record_.header) return take_document();
    return queue_for_indexing() ? index_fields() : Then::fail;
  }

  Then take_document() {
    std::string path;
    Stream text;
    zrfcsd(api_);
    if (zrufma(api_, name(), run_.collection, path) <= 0) return pass_unopenable_document(path);
    take_file_time(path);
    wait_out_second(record_.header->modified);
    if (zrfhop(api_, path, record_.header->filters, {.purpose = ChainPurpose::indexing}, text) !=
        0) {
      return pass_unopenable_document(path);
    }
    const std::int64_t size = size_of(*text, path);
    const std::int64_t written = sort_.bytes_written();
    if (const auto full =
            space_ ? space_->zrispchk(written, sort_.zrislim() - written + size) : std::nullopt) {
      return stop_for_space(*full);
    }
    counts_.bytes += size;
    return queue_for_indexing() ? index_document(*text, path) : Then::fail;
  }

  /// A changed file's record learns its new time here, and is written with its new fields. Until
  /// they take effect the old record is kept, since its old words are the ones searched.
  void take_file_time(const std::string& path) {
    changed_header_.reset();
    // A new record has the time that the walk found.
    if (record_.status.has(RecordStatus::fresh)) return;
    round_records(api_).keep(record_);
    // A member has the time of its list file's entry.
    if (record_.status.has(RecordStatus::listed)) return;
    ZRFATTR file;
    if (zrufgatr(api_, path, no_slot, Attribute::modified | Attribute::owner, file) != 0) {
      // Opening the file tells why it cannot be read.
      zrecall(api_);
      return;
    }
    const auto modified = static_cast<std::uint32_t>(file.modified);
    if (modified == record_.header->modified) return;
    record_.header->modified = modified;
    changed_header_ = ChangedHeader{};
    const auto owner = owner_field(api_, file);
    if (owner && find_field(record_, owner->id)) changed_header_->owner = owner;
  }

  std::int64_t size_of(ZRFILE& text, const std::string& path) {
    const ErrorKeeper keeper(api_);
    if (!record_.status.has(RecordStatus::listed)) {
      const auto opened = opened_file_size(text);
      return opened ? *opened : file_size(api_, path).value_or(0);
    }
    ZRFATTR member;
    return zrbfgi(api_, run_.collection, record_, &text, Attribute::size, member) == 0 ? member.size
                                                                                       : 0;
  }

  /// The file that the chain has open answers through its descriptor, without a second look-up of
  /// the path.
  std::optional<std::int64_t> opened_file_size(ZRFILE& text) {
    const FileStream* file = file_stream_of(text);
    ZRFATTR attributes;
    if (!file || zrufgatr(api_, {}, file->slot(), Attribute::size, attributes) != 0) return {};
    return attributes.size;
  }

  Then pass_unopenable_document(const std::string& path) {
    const Error error = zregerr(api_);
    log_.say(error == Error::no_access ? IndexMessage::document_forbidden
                                       : IndexMessage::document_unreadable,
             path, record_.header->filters, record_.id);
    if (error == Error::no_access) return skip(true);
    if (error != Error::no_memory) return remove(true);
    log_.say(IndexMessage::no_memory);
    return Then::fail;
  }

  Then stop_for_space(IndexFile full) {
    const std::string directory = space_->directory(full);
    const std::string free = std::to_string(space_->free_bytes(full));
    log_.say(IndexMessage::document_does_not_fit, record_.id, full, directory, free);
    zrispsum(run_);
    if (!set_status(record_.status.without(RecordStatus::queued))) return Then::fail;
    if (counts_.indexed + counts_.removed > 0) {
      // A round per few documents takes long, and only the log would say why.
      if (!std::exchange(api_->state.get<SmallRounds>().told, true)) {
        print_message(api_, stderr, IndexMessage::small_rounds, log_.program(), run_.name,
                      directory, free);
      }
      return Then::stop_early;
    }
    log_.say(IndexMessage::nothing_fits);
    zreserr(api_, Error::no_space, pass_site);
    return Then::fail;
  }

  /// Running out of positions spoils only the rest of one document.
  bool survives(int result, IndexMessage too_long) const {
    if (result == 0) return true;
    log_.say(zregerr(api_) == Error::too_long ? too_long : IndexMessage::document_failed,
             record_.id);
    return zregerr(api_) == Error::too_long;
  }

  Then index_document(ZRFILE& text, const std::string& path) {
    if (run_.wants(JobOption::detail))
      log_.print("%s: filter list %s\n", log_.program(), record_.header->filters);
    PositionMarks marks(text, capture_.mark_area());
    if (!survives(machine_.zrivtxti(text, record_, 0, &marks), IndexMessage::text_too_long))
      return Then::fail;
    if (text.failed()) return give_up_document(path);
    Bytes block;
    if (marks.zricmedc(block) != 0) {
      log_.say(IndexMessage::marks_dropped, record_.id);
      block.clear();
    }
    return store_fields(capture_.fields(block)) ? index_fields() : Then::fail;
  }

  /// Some of its words are in the sort data already, so it is left for the next round to remove.
  Then give_up_document(const std::string& path) {
    log_.say(IndexMessage::cannot_read, path);
    log_.say(IndexMessage::document_unreadable, path, record_.header->filters, record_.id);
    machine_.abandon_document();
    const bool marked =
        set_status((record_.status | RecordStatus::removed).without(RecordStatus::queued));
    ++counts_.skipped;
    return marked ? Then::go_on : Then::fail;
  }

  bool store_fields(std::vector<ZRCFLD> fields) {
    Flags<Rewrite> options;
    ZRCREC found{.id = record_.id, .status = record_.status};
    if (changed_header_) {
      options.set(Rewrite::replace_header);
      found.header = record_.header;
      if (changed_header_->owner) fields.push_back(*changed_header_->owner);
    }
    if (fields.empty() && !changed_header_) return true;
    found.fields = std::move(fields);
    Stream unused;
    if (zrcsrwrt(api_, cursor_, found, unused, options) != 0) {
      run_.failed("zrcsrwrt");
      // What a document offers for its record may be too much, or malformed; its words still count.
      constexpr std::array refusals{Error::value_does_not_fit, Error::bad_field_id,
                                    Error::bad_field_value};
      return std::ranges::count(refusals, zregerr(api_)) != 0;
    }
    // Only a read tells the positions of the fields.
    return zrchrd(api_, cursor_, record_, Move::to_id | Move::try_lock) == 0 ||
           run_.failed("zrcread");
  }

  Then index_fields() {
    ++counts_.indexed;
    return survives(machine_.zrivcati(record_, 0), IndexMessage::fields_too_long) ? Then::go_on
                                                                                  : Then::fail;
  }

  const IndexRun& run_;
  ZRAPIH* api_;
  const IndexLog& log_;
  ZRIVM& machine_;
  SortStage& sort_;
  std::optional<FreeSpace>& space_;
  ZRCATH& cursor_;
  CaptureScope capture_;
  ZRCREC record_;
  /// What the file's record must learn beside its fields.
  struct ChangedHeader {
    std::optional<ZRCFLD> owner;
  };
  std::optional<ChangedHeader> changed_header_;
  WordCounts counts_;
};

}  // namespace

std::optional<WordCounts> index_waiting_records(const IndexRun& run, ZRIVM& machine,
                                                SortStage& sort, std::int64_t word_data_limit,
                                                std::optional<FreeSpace>& space) {
  auto cursor =
      run.open_cursor({}, RecordStatus::indexed | RecordStatus::container, CursorFlag::write);
  if (!cursor) return std::nullopt;
  const BulkChange bulk(*cursor);
  RecordLoop loop(run, machine, sort, space, *cursor);
  if (!loop.run(word_data_limit)) return std::nullopt;
  const WordCounts counts = loop.counts();
  round_records(run.api).set_documents(counts.indexed);
  if (zrchcl(run.api, std::move(cursor)) == 0) return counts;
  run.failed("zrcclose");
  return std::nullopt;
}

}  // namespace orvex
