/*
 * Indexes one collection, on this machine or through a job on an engine server, and returns what
 * came of it as an IndexOutcome. Locally the steps form a chain: check the request, read or write
 * the configuration, make sure of a catalog that opens, settle the filters, run the job, then
 * count the documents and ask whether they can be searched. Each step relies on the ones before
 * it, above all on the paths that the configuration supplies. A step that fails puts a sentence
 * into the outcome and returns false, which ends the chain.
 */
#include "admin/indexing/indexing.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "admin/indexing/causes.h"
#include "admin/indexing/records.h"
#include "engine/base/file_moves.h"
#include "engine/base/paths.h"
#include "engine/base/text.h"
#include "engine/index/filter_chain.h"
#include "engine/index/filter_table.h"
#include "engine/index/index_files.h"
#include "engine/index/job.h"
#include "engine/store/dictionary/format.h"
#include "engine/store/items.h"
#include "engine/store/text/stop_file.h"
#include "platform/collection_name.h"

namespace admin {
namespace {

using namespace orvex;
using platform::broken_name_rule;

constexpr std::string_view program_name = "averin-admin";

// An empty text marks a step that is not worth telling, and run_job() then passes no progress on.
std::string_view describe(JobCode step) {
  switch (step) {
    case JobCode::check_step:
      return "Looking for new and changed documents";
    case JobCode::word_step:
      return "Reading documents";
    case JobCode::update_step:
    case JobCode::vocabulary_step:
      return "Writing the index";
    default:
      return {};
  }
}

// Serves for one run. It keeps references to the request and to the name in it, so the request
// must outlive it.
class Indexer {
 public:
  Indexer(ZRAPIH* api, const IndexRequest& request)
      : api_(api), request_(request), name_(request.collection), home_(zrutxf(request.home)) {}

  IndexOutcome run() {
    if (names_remote_collection(name_)) {
      if (check_remote_request()) run_remote_job();
      return outcome_;
    }
    // The order matters: prepare_configuration() fills the paths that the later steps use, the
    // catalog must exist before it can be opened, and the records must hold the filters before the
    // job starts. with_collection() closes the collection each time, so it is not held open here
    // while the job runs.
    if (check_request() && prepare_configuration() && prepare_catalog() && check_catalog() &&
        with_collection("w", &Indexer::prepare_records) && run_job() &&
        with_collection("r", &Indexer::count_documents)) {
      // Opened with the access "r" in place of the default "p", to get the answer that a search
      // would get.
      with_collection("r", &Indexer::ask_searchable, "r");
    }
    return outcome_;
  }

 private:
  // Always returns false, so that a step can end with `return refuse(...)` or put it after `||`.
  bool refuse(std::string sentence) {
    outcome_.problem = std::move(sentence);
    return false;
  }
  // Reads the engine's current error, so no other engine call may come between the failure and
  // this one. For "notes@alpha" the node handed on is "alpha".
  bool give_up(const std::string& what) {
    const bool remote = names_remote_collection(name_);
    return refuse("Cannot " + what + ": " +
                  (remote ? remote_cause(api_, name_.substr(name_.find('@') + 1)) : local_cause()) +
                  ".");
  }
  // The system denies a change on a read-only file system as it denies one to a user.
  std::string local_cause() const {
    if (zregerr(api_) != Error::no_access) return cause(api_);
    std::vector<std::string> written;
    // Until the configuration has been read these paths are empty, and only the directory "orvex"
    // is looked at.
    for (const FileKey key : {FileKey::catalog, FileKey::catalog_index, FileKey::dictionary,
                              FileKey::postings, FileKey::tree}) {
      if (!files_[key].empty()) written.push_back(files_[key]);
    }
    // The read-only file system is asked about first, since denied_access() would find its files
    // unwritable too and put it down to the user's rights. When neither explains the error, the
    // engine's own words are used.
    written.push_back(joined_path(home_, "orvex"));
    if (const std::string mounted = read_only_file_system(written); !mounted.empty())
      return "the file system at " + mounted + " is read-only";
    const std::string denied = denied_access(written);
    return denied.empty() ? cause(api_) : denied;
  }

  bool check_request() {
    if (const std::string rule = broken_name_rule(name_); !rule.empty())
      return refuse('"' + name_ + "\" is not the name of a collection: " + rule + '.');
    const std::string documents = joined_path(home_, "data/" + name_);
    ZRFATTR directory;
    const AttributeMask wanted =
        Attribute::directory | Attribute::readable | Attribute::for_real_user;
    const bool looked = zrufgatr(api_, documents, no_slot, wanted, directory) == 0;
    // A folder on the way that this user may not enter hides the directory without its being gone.
    if (!looked && zregerr(api_) == Error::no_access)
      return refuse("Cannot reach the directory " + documents + ": " + cause(api_) + ".");
    if (!looked || !directory.flags.has(Attribute::directory))
      return refuse("There is no directory " + documents + ".");
    // The collection's root record keeps the time of the directory, which it must be able to list.
    if (!directory.flags.has(Attribute::readable))
      return refuse("Cannot list the directory " + documents + ": this user may not read it.");
    // Without a list in the request this passes; prepare_records() then finds the filters.
    const auto& filters = request_.filters;
    return !filters || filters_are_usable(*filters) ||
           refuse('"' + *filters + "\" is not a list of filters for reading.");
  }

  bool check_remote_request() {
    // Only the part before the at sign is checked, as "notes" in "notes@alpha".
    if (const std::string rule = broken_name_rule(name_.substr(0, name_.find('@')));
        !rule.empty()) {
      return refuse('"' + name_ +
                    "\" does not name a collection on a server, as \"notes@node\" does: " + rule +
                    '.');
    }
    return !request_.filters ||
           refuse("The filters of " + name_ + " are chosen where the collection is.");
  }

  bool filters_are_usable(std::string_view filters) const {
    const auto is_known = [&](std::string_view text) {
      return api_->state.find<FilterChains>()->knows(api_, text);
    };
    // An empty list is refused, and so is a list with even one layer that the engine does not
    // know.
    return !filters.empty() && only_reads(filters) &&
           std::ranges::all_of(layer_texts(filters), is_known);
  }

  bool prepare_configuration() {
    const std::string path = joined_path(home_, "orvex/" + name_ + ".cfg");
    // An existing configuration is never written over, so settings made by hand are kept.
    if (!file_size(api_, path) && !write_configuration(path)) return give_up("write " + path);
    if (zrfgsl(api_, path, location_) != 0 || zrfgrd(api_, location_, configuration_) != 0)
      return give_up("read " + path);
    // From here on the paths come from the configuration and may lie elsewhere than
    // new_configuration() puts them. One that it does not name is empty, which is why later steps
    // test for that.
    files_ = zrbfnset(configuration_);
    if (const std::string* log = configuration_.find("LOG")) outcome_.log = *log;
    return true;
  }

  /// Under another name first, since a configuration that was cut short would be used as it stands.
  bool write_configuration(const std::string& path) const {
    if (!file_size(api_, directory_of(path)) && zrumkdir(api_, directory_of(path)) != 0)
      return false;
    const std::string draft = path + ".new";
    auto file = create_file(api_, draft);
    // The contents are synced before the file gets its final name, so that a crash cannot leave
    // that name on a file whose text never reached the disk.
    return file && file.write(0, bytes_of(new_configuration(name_))) && file.sync() &&
           file.close() && zrufmv(api_, draft, path) == MoveResult::done;
  }

  bool prepare_catalog() {
    const std::string& catalog = files_[FileKey::catalog];
    if (catalog.empty() || file_size(api_, catalog)) return true;
    // The numbers in an old index mean nothing to a new catalog.
    const std::string& dictionary = files_[FileKey::dictionary];
    ZRCATINFO shape;
    shape.flags.set(CatalogFlag::shared_mode | CatalogFlag::tree_keys,
                    !files_[FileKey::tree].empty());
    // The dictionary goes before the catalog is made. In the other order, a failure in between
    // would leave a new catalog beside an old index, and the next run would see a catalog and go
    // on. Without a dictionary, run_job() rebuilds.
    return ((!file_size(api_, dictionary) || zrrfdel(api_, dictionary) == 0) &&
            create_catalog(api_, catalog, files_[FileKey::catalog_index], shape) == 0) ||
           give_up("create " + catalog);
  }

  /// The catalog file that cannot be opened, with what is wrong with it; nothing when the open
  /// failed for another reason.
  std::optional<std::pair<std::string, std::string_view>> damaged_catalog_file() const {
    const std::string& index = files_[FileKey::catalog_index];
    switch (zregerr(api_)) {
      case Error::bad_catalog_index:
        return std::pair(index, "damaged");
      case Error::catalog_unwritable:
      case Error::catalog_unreadable:
        // These errors can also come from files that are there but may not be used. Only an index
        // that is named and absent is called missing; the rest is left to give_up().
        if (index.empty() || file_size(api_, index)) return std::nullopt;
        return std::pair(index, "missing");
      case Error::catalog_inconsistent:
      case Error::not_a_catalog:
        return std::pair(files_[FileKey::catalog], "damaged");
      default:
        return std::nullopt;
    }
  }

  /// Without its catalog nothing ties the index to the documents, and a guess at the filters would
  /// catalogue them under other keys; a rebuild that is given them can begin the catalog anew.
  bool check_catalog() {
    const ZRBHANDLE collection = zrbhop(api_, location_, "w", "p");
    // The open serves only as a test, so the collection is closed again at once.
    if (collection != ZRBHANDLE::none)
      return zrbhcl(api_, collection) == 0 || give_up("close the collection " + name_);
    // Has to read the error before any other engine call can replace it.
    const auto damaged = damaged_catalog_file();
    if (!damaged) return give_up("open the collection " + name_);
    if (!(request_.filters && request_.rebuild)) {
      return refuse("Cannot open the collection " + name_ + ": " + damaged->first + " is " +
                    std::string(damaged->second) +
                    ", which needs --rebuild --filter with the filters that it is read through.");
    }
    // With the damaged files out of the way, prepare_catalog() finds no catalog and makes a new
    // one.
    return set_catalog_aside() && prepare_catalog();
  }

  /// The files are kept for whoever wants to see what became of them.
  bool set_catalog_aside() {
    for (const FileKey key : {FileKey::catalog, FileKey::catalog_index}) {
      const std::string& path = files_[key];
      if (path.empty() || !file_size(api_, path)) continue;
      const std::string aside = unused_name(path + ".damaged");
      if (zrufmv(api_, path, aside) != MoveResult::done) return give_up("move " + path + " aside");
      // Noted file by file, so that a first move is still reported when the second one fails.
      outcome_.set_aside.push_back({path, aside});
    }
    return true;
  }

  std::string unused_name(const std::string& wanted) const {
    std::string name = wanted;
    // Earlier damaged files are kept: after "notes.cat.damaged" come "notes.cat.damaged.2" and
    // "notes.cat.damaged.3".
    for (int number = 2; file_size(api_, name); ++number)
      name = wanted + '.' + std::to_string(number);
    return name;
  }

  bool with_collection(std::string_view mode, bool (Indexer::*work)(ZRBHANDLE),
                       std::string_view access = "p") {
    const ZRBHANDLE collection = zrbhop(api_, location_, mode, access);
    if (collection == ZRBHANDLE::none) return give_up("open the collection " + name_);
    const bool done = (this->*work)(collection);
    // The close stands before `done`, so the collection is closed even when the work failed.
    return (zrbhcl(api_, collection) == 0 || give_up("close the collection " + name_)) && done;
  }

  bool prepare_records(ZRBHANDLE collection) {
    CollectionRecords records(api_, collection, files_[FileKey::documents]);
    // Taken before the records are loaded, so that two runs do not both go on to change the same
    // catalog.
    if (zrbhsi(api_, collection, Item::index_lock, 1) != 0) {
      return refuse("Another process is indexing " + name_ + ".");
    }
    if (!records.load()) return give_up("read the catalog of " + name_);
    // A guess would catalogue every document again under the filters guessed.
    if (records.root_may_be_damaged() && !(request_.filters && request_.rebuild)) {
      return refuse("Cannot index " + name_ +
                    ": the catalog record that keeps its filters is damaged, which needs "
                    "--rebuild --filter with the filters that it is read through.");
    }
    // The request comes first, then the filters that the catalog keeps, then "ckv" for a
    // collection that has none yet.
    const std::string filters = request_.filters.value_or(records.filters().value_or("ckv"));
    // Naming the filters already in use is allowed without a rebuild. With "s" in the catalog,
    // `--filter s` passes and `--filter ckv` is refused.
    if (records.filters() && *records.filters() != filters && !request_.rebuild) {
      return refuse(name_ + " is read through the filters \"" + *records.filters() +
                    "\"; changing them needs --rebuild.");
    }
    outcome_.filters = filters;
    return records.update(filters) || give_up("write the catalog of " + name_);
  }

  /// A job cannot begin with a stop list that cannot be loaded; the engine's error for it names
  /// neither the list nor what is wrong with it.
  std::string stop_list_fault() const {
    const auto settings = StopSettings::of(configuration_);
    // Trying the list sets an error of its own. The keeper preserves the job's error, which
    // give_up_indexing() still needs when the list turns out to be usable.
    const ErrorKeeper keeper(api_);
    if (!settings.names_file() || zruswset(api_, settings, nullptr)) return "";
    const std::string list = "stop list " + files_[FileKey::stop_list];
    switch (zregerr(api_)) {
      case Error::not_found:
        return "there is no " + list;
      case Error::busy:
        return "the " + list + " has more than " + std::to_string(most_stop_words) + " words";
      default:
        return "the " + list + " cannot be used: " + cause(api_);
    }
  }

  bool give_up_indexing() {
    if (const std::string fault = stop_list_fault(); !fault.empty())
      return refuse("Cannot index " + name_ + ": " + fault + ".");
    return give_up("index " + name_);
  }

  /// A job would take an at sign in the path, as in /home/user@domain, for the name of a server.
  const std::string& name_for_job() const {
    // The plain name is used only if the engine finds the same configuration by it; otherwise the
    // job gets the full path of the file.
    ZRCFGLOC found;
    return zrfgsl(api_, name_, found) == 0 && found.path == location_.path ? name_ : location_.path;
  }

  bool run_job() {
    // A dictionary no longer than its header holds no words, so it counts as no index, just as a
    // missing file does, and the job becomes a rebuild.
    const bool has_index =
        file_size(api_, files_[FileKey::postings]) &&
        file_size(api_, files_[FileKey::dictionary]) > std::int64_t{DictionaryHeader::size};
    JobOptions options = JobOption::after_unfinished_job;
    options.set(JobOption::rebuild, request_.rebuild || !has_index);
    ZRBIJOB* job = nullptr;
    if (zrbistrt(api_, name_for_job(), program_name, request_.word_data_limit,
                 request_.sort_buffer_size, options, -1, job) != 0) {
      return give_up_indexing();
    }
    ZRBISTAT status;
    // Each call carries the job a step further. A result other than 0 ends the loop, and how the
    // job ended is then in `status`, not in that result.
    while (zrbiresm(api_, job, -1, false, status) == 0) {
      if (request_.progress && !describe(status.code).empty())
        request_.progress(describe(status.code));
    }
    // Taken before the ending is judged, so that files left out are reported for a failed job too.
    outcome_.left_out = api_->state.get<LeftOutFiles>().long_paths;
    outcome_.unreadable = api_->state.get<LeftOutFiles>().unreadable;
    // Only a failed job is checked for a bad stop list. Both branches have filled in the problem
    // when they return false, and the lines below add to it.
    if (status.code == JobCode::failed ? give_up_indexing() : ended_well(status)) return true;
    // The sentence for an interrupted job already says to run it again.
    if (status.code != JobCode::interrupted) tell_rounds_in_effect();
    if (status.code == JobCode::failed) outcome_.problem += " See " + outcome_.log + ".";
    return false;
  }

  /// The rounds before the failure are searchable, and nothing need be done again.
  void tell_rounds_in_effect() {
    const int documents = api_->state.get<RoundsInEffect>().documents;
    if (documents == 0) return;
    // Adds to a sentence that is already there, hence the space in front: 3 gives " 3 documents
    // were indexed before that, and the next job indexes the rest."
    outcome_.problem +=
        documents == 1 ? " 1 document was" : ' ' + std::to_string(documents) + " documents were";
    outcome_.problem += " indexed before that, and the next job indexes the rest.";
  }

  /// The server's job, whose messages are told as they arrive.
  void run_remote_job() {
    JobOptions options = JobOption::after_unfinished_job;
    // Whether an index exists is not asked here, since its files are on the server.
    options.set(JobOption::rebuild, request_.rebuild);
    constexpr std::int32_t every_message = 0;
    ZRBIJOB* job = nullptr;
    if (zrbistrt(api_, name_, program_name, request_.word_data_limit, request_.sort_buffer_size,
                 options, every_message, job) != 0) {
      give_up("index " + name_);
      return;
    }
    ZRBISTAT status;
    for (int result = 0; result == 0;) {
      // The status is looked at even when the result ends the loop, so that the last message is
      // not lost.
      result = zrbiresm(api_, job, 0, false, status);
      if (status.nothing_yet) {
        // Waits a little between questions, so that the loop does not keep a processor busy while
        // the server works.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      } else {
        tell_server_message(status);
      }
    }
    // The result can be dropped, since a failure is already in the outcome that run() returns.
    ended_well(status);
  }

  void tell_server_message(const ZRBISTAT& status) const {
    std::string line;
    // Line ends are removed, as the receiver adds its own, and a message that is empty after that
    // is not passed on.
    if (!request_.server_message || zriprmsg(api_, line, program_name, status) != 0) return;
    while (line.ends_with('\n')) line.pop_back();
    if (!line.empty()) request_.server_message(line);
  }

  bool ended_well(const ZRBISTAT& status) {
    if (status.code == JobCode::completed) return true;
    if (status.code == JobCode::interrupted)
      return refuse("Indexing " + name_ + " was interrupted; run it again to finish.");
    return give_up("index " + name_);
  }

  bool count_documents(ZRBHANDLE collection) {
    const auto cursor =
        zrchop(api_, collection, {}, RecordStatus::container | RecordStatus::removed,
               CursorFlag::read_only);
    for (RecordRef record; cursor && zrcrgi(api_, *cursor, record, Move::pass_locks) == 0;) {
      // Each record adds to exactly one of the two counts: a document without the mark `indexed`
      // is in the catalog but could not be read.
      ++(record.status.has(RecordStatus::indexed) ? outcome_.documents : outcome_.unread);
    }
    // The loop stops at any error, and only the end of the data means that the count is complete.
    return zregerr(api_) == Error::end_of_data || give_up("read the catalog of " + name_);
  }

  // As a search opens it, which looks at the index files.
  bool ask_searchable(ZRBHANDLE collection) {
    std::int32_t searchable = 0;
    if (zrbhgi(api_, collection, Item::searchable, searchable) != 0)
      return give_up("ask whether " + name_ + " can be searched");
    // That a collection cannot be searched is an answer and no failure; only a question that fails
    // becomes a problem.
    outcome_.searchable = searchable != 0;
    return true;
  }

  ZRAPIH* api_;
  const IndexRequest& request_;
  const std::string& name_;
  const std::string home_;
  ZRCFGLOC location_;
  ZRCFG configuration_;
  CollectionFiles files_;
  IndexOutcome outcome_;
};

}  // namespace

std::string new_configuration(const std::string& name) {
  std::string text;
  // Each key also gives the ending in small letters: for "notes" the first line is "CAT=notes.cat"
  // and the last "PTH=../data/notes".
  for (const std::string key : {"CAT", "CIX", "DCT", "REF", "DUP", "RUP", "SRT", "LOG"}) {
    text += key + '=' + name + '.';
    for (const char letter : key) text += static_cast<char>(to_lower(letter));
    text += '\n';
  }
  return text + "PTH=../data/" + name + '\n';
}

bool names_remote_collection(std::string_view collection) {
  return collection.find('@') != collection.npos;
}

bool lists_sections_without_their_filters(std::string_view filters) {
  constexpr std::string_view section_lister = "chtml";
  return std::ranges::any_of(layer_texts(filters), [&](std::string_view layer) {
    // What follows the name decides: "chtml" alone leaves nothing and is reported, while
    // "chtml!t/@" leaves "!t/@" and is not. One such layer is enough for the whole list.
    return zrfnmcmp(section_lister, layer) == 0 &&
           !layer.substr(section_lister.size()).starts_with('!');
  });
}

// The Indexer lives only for this call, so the request need not last longer, and the outcome is
// returned by value.
IndexOutcome index_collection(ZRAPIH* api, const IndexRequest& request) {
  return Indexer(api, request).run();
}

}  // namespace admin
