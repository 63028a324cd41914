/*
 * Decides from the index files, the stop list and the catalog's format which options a job needs
 * and where it starts. The catalog flags are read first, because the dictionary check compares its
 * key form with them. The file checks record their findings as options on the run, and the later
 * decisions read them back from there. The catalog is converted only after the files have passed,
 * so a configuration that is refused leaves it as it was.
 */
#include "engine/index/job/plan.h"

#include "engine/store/text/stop_file.h"

namespace orvex {
namespace {

constexpr Site load_site{1318};
// A dictionary of version 1 leads to a rebuild, while one of version 2 can be updated.
constexpr std::uint8_t oldest_updatable_version = 2;

/// Each check gives false, having logged why, when the configuration does not allow the job.
class FileChecks {
 public:
  explicit FileChecks(IndexRun& run)
      : run_(run), api_(run.api), stop_(StopSettings::of(run.configuration)) {}

  // The dictionary comes first because check_dictionary and check_stop_list use the size and time
  // that this access check stores in dictionary_. A rebuild does not look at the old contents.
  bool check_pair() {
    ZRFATTR postings;
    return check_access(run_.key("DCT"), dictionary_) && check_access(run_.key("REF"), postings) &&
           (run_.wants(JobOption::rebuild) || check_dictionary());
  }

  bool check_tree() {
    ZRFATTR tree;
    return check_access(run_.key("DYX"), tree, true);
  }

 private:
  // Passes a file that has the needed access, or one that is missing where it may be created.
  // Anything else is logged and refused.
  bool check_access(const std::string& path, ZRFATTR& file, bool may_be_missing = false) {
    const bool rebuilds = run_.wants(JobOption::rebuild);
    AttributeMask needed = Attribute::parent_writable;
    // The directory must be writable in either case; the file itself needs to be readable and
    // writable only when its old contents are used.
    needed.set(Attribute::readable | Attribute::writable, !rebuilds);
    if (zrufgatr(api_, path, no_slot, needed | Attribute::size | Attribute::modified, file) == 0) {
      if (file.flags.has(needed)) return true;
      // The attribute call succeeded, so there is no error yet for refuse to explain.
      zreserr(api_, Error::no_access, load_site);
    } else if (zregerr(api_) == Error::not_found && file.flags.has(Attribute::parent_writable) &&
               (rebuilds || may_be_missing)) {
      return true;
    }
    return refuse(path);
  }

  bool refuse(const std::string& path) const {
    if (zregerr(api_) == Error::no_access) {
      run_.log.say(IndexMessage::no_access_to_file, path);
    } else {
      run_.log.say(IndexMessage::file_unusable, path, run_.name, run_.log.cause());
    }
    return false;
  }

  bool check_dictionary() {
    // A dictionary no longer than its header holds no terms. If records still count as indexed,
    // their words are gone and need a rebuild; otherwise writing a new dictionary is enough.
    if (dictionary_.size <= std::int64_t{DictionaryHeader::size}) {
      // A rebuild that was cut short has emptied the index but not reset every record.
      run_.set(any_document_indexed() ? JobOption::rebuild : JobOption::rewrite_dictionary);
      return true;
    }
    const auto reader =
        zrdcthrd(api_, run_.key("DCT"), DictionaryPart::tables | DictionaryPart::index);
    if (!reader) {
      // So has a job that was stopped while it replaced the pair: the postings may be either's.
      if (zregerr(api_) == Error::dictionary_being_updated) return rebuild_after_stopped_swap();
      run_.log.say(IndexMessage::call_failed, "zrdcthrd");
      return false;
    }
    const DictionaryHeader& header = reader->header();
    if (!header.has_key_form(KeyForm(run_.catalog_flags.word()))) {
      run_.log.say(IndexMessage::index_damaged);
      return reject(api_, Error::index_damaged, load_site);
    }
    // An update can go on without these, but the dictionary is then written anew.
    if (!reader->stop_set || !header.flags.has(DictionaryFlag::largest_count))
      run_.set(JobOption::rewrite_dictionary);
    if (header.version < oldest_updatable_version) run_.set(JobOption::rebuild);
    // Once a rebuild is settled, a changed stop list needs no decision of its own.
    return run_.wants(JobOption::rebuild) || check_stop_list(reader->stop_set);
  }

  /// A rebuild takes much longer than the update that was asked for, so the caller hears why.
  bool rebuild_after_stopped_swap() {
    run_.log.say(IndexMessage::rebuilding_after_stopped_swap, run_.name);
    print_message(api_, stderr, IndexMessage::rebuilding_after_stopped_swap, run_.log.program(),
                  run_.name);
    run_.set(JobOption::rebuild);
    return true;
  }

  // Only a clean end of data counts as no. A cursor that does not open or a read that fails gives
  // true, which leads to the slower but complete rebuild.
  bool any_document_indexed() const {
    const auto cursor = zrchop(api_, run_.collection, RecordStatus::indexed,
                               RecordStatus::container, CursorFlag::read_only);
    RecordRef record;
    return !cursor || zrcrgi(api_, *cursor, record, Move::pass_locks) == 0 ||
           zregerr(api_) != Error::end_of_data;
  }

  bool check_stop_list(const std::optional<ZRSTOPSET>& stored) {
    bool changed = stored && (stored->options != stop_.options || stored->filter != stop_.filter);
    if (stop_.names_file()) {
      ZRFATTR file;
      if (zrufgatr(api_, stop_.file, no_slot, Attribute::modified | Attribute::changed, file) !=
          0) {
        return refuse(stop_.file);
      }
      // With a stored set, any other file time is a change, even an earlier one: 2000 against a
      // stored 5000 counts. Without one, the file must have changed after the dictionary was
      // written.
      changed = changed || (stored ? stored->file_time != static_cast<std::uint32_t>(file.modified)
                                   : file.changed > dictionary_.modified);
    }
    return !changed || settle_stop_list_change();
  }

  // Accepting wins over rebuilding, and both over ignoring. Ignoring raises and logs the error but
  // lets the job go on, and it sets no option that would bring the stored set up to date.
  bool settle_stop_list_change() {
    if (run_.wants(JobOption::accept_stop_change)) {
      run_.set(JobOption::rewrite_dictionary);
    } else if (run_.wants(JobOption::rebuild_on_stop_change)) {
      run_.log.say(IndexMessage::rebuilding_for_stop_list);
      run_.set(JobOption::rebuild);
    } else {
      zreserr(api_, Error::contents_differ, load_site);
      run_.log.say(IndexMessage::stop_list_changed);
      return run_.wants(JobOption::ignore_stop_change);
    }
    return true;
  }

  IndexRun& run_;
  ZRAPIH* api_;
  StopSettings stop_;
  ZRFATTR dictionary_;
};

bool make_catalog_current(const IndexRun& run) {
  std::int32_t format = 0;
  if (zrbhgi(run.api, run.collection, Item::ZRCCATFMT, format) != 0 ||
      format > current_catalog_format) {
    run.log.say(IndexMessage::catalog_too_new, run.name);
    return reject(run.api, Error::catalog_version, load_site);
  }
  return zrconvrt(run.api, run.collection, run.name, run.log) >= 0 || run.failed("zrconvrt");
}

// Writes each record that has a header back as it was read. Only the end of data is a good end,
// and the cursor is closed by hand so that a failure of closing is reported too.
int rewrite_document_records(ZRAPIH* api, ZRBHANDLE collection) {
  auto cursor = zrchop(api, collection, {}, {}, CursorFlag::write);
  if (!cursor) return -1;
  for (ZRCREC record; zrchrd(api, *cursor, record, Move::next) == 0;) {
    if (record.header && zrchwr(api, *cursor, record) != 0) return -1;
  }
  return zregerr(api) == Error::end_of_data ? zrchcl(api, std::move(cursor)) : -1;
}

}  // namespace

int zrconvrt(ZRAPIH* api, ZRBHANDLE collection, std::string_view name, const IndexLog& log) {
  // Older catalogs do not say whether they hold documents.
  constexpr std::int32_t first_format_with_document_flag = 4;
  std::int32_t format = 0;
  std::int32_t has_documents = 0;
  if (zrbhgi(api, collection, Item::ZRCCATFMT, format) != 0) return -1;
  if (format >= current_catalog_format) return 0;
  if (zrbhgi(api, collection, Item::has_documents, has_documents) != 0) return -1;
  // A catalog of format 3 is rewritten whatever its flag says; one of format 5 only when the flag
  // is set, and otherwise just its number changes.
  const bool rewrites = has_documents != 0 || format < first_format_with_document_flag;
  if (rewrites) {
    log.say(IndexMessage::converting_catalog);
    if (rewrite_document_records(api, collection) != 0) return -1;
  }
  // The new number is stored last, so a conversion that fails halfway is begun again by the next
  // job.
  if (zrbhsi(api, collection, Item::ZRCCATFMT, current_catalog_format) != 0) {
    log.zrerrsw("zrbset(ZRCCATFMT)", name);
    return -1;
  }
  log.say(IndexMessage::catalog_converted, current_catalog_format);
  return rewrites ? 1 : 0;
}

JobCode step_after_check(const IndexRun& run) {
  if (!run.wants(JobOption::skip_words)) return JobCode::word_step;
  return run.wants(JobOption::stop_after_words) ? JobCode::end_after_success : JobCode::update_step;
}

JobCode plan_job(IndexRun& run) {
  const auto flags = run.item(Item::ZRCFLAGS, "zrbstat(ZRCFLAGS)");
  if (!flags) return JobCode::end_after_failure;
  run.catalog_flags = Flags<CatalogFlag>::from_word(static_cast<std::uint16_t>(*flags));

  FileChecks checks(run);
  if (!checks.check_pair()) return JobCode::end_after_bad_configuration;
  const bool has_tree = !run.key("DYX").empty();
  // Documents change behind the catalog's back, so only records without any can be merged as they
  // are.
  const bool merges_tree = has_tree && !run.wants(JobOption::rebuild | JobOption::rebuild_tree) &&
                           !run.catalog_flags.has(CatalogFlag::has_documents);
  // A tree that cannot be merged is built anew, which is why check_tree accepts a missing file.
  if (has_tree && !merges_tree) {
    if (!checks.check_tree()) return JobCode::end_after_bad_configuration;
    run.set(JobOption::rebuild_tree);
  }
  if (!make_catalog_current(run)) return JobCode::end_after_failure;

  // Checks that passed may still have left an error behind, such as not_found for a missing tree
  // or contents_differ for an ignored stop list.
  zrecall(run.api);
  if (run.wants(JobOption::rebuild)) run.set(JobOption::rewrite_dictionary);
  if (merges_tree) return JobCode::vocabulary_step;
  // A rebuild goes through the check pass even when skip_check was asked for.
  return run.wants(JobOption::rebuild) || !run.wants(JobOption::skip_check) ? JobCode::check_step
                                                                            : step_after_check(run);
}

}  // namespace orvex
