#include "server/searches.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <utility>

#include "platform/environment.h"
#include "platform/process.h"
#include "platform/text.h"

namespace server {
namespace {

using okv::SearchStart;

// Clients read result lines into buffers of this size; a longer line travels in pieces.
constexpr std::size_t longest_result_line = 1023;
constexpr mode_t output_permissions = 0644;

std::string session_file(const char* kind) {
  return platform::formatted("/tmp/okv_%s.%d", kind, ::getpid());
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool fill(platform::Descriptor& file, std::string_view contents) {
  return platform::write_fully(file.get(), contents) && file.close();
}

// The search program's exit codes that say that the engine could not search the collections: a file
// of one cannot be read or is damaged, or an index job is updating its dictionary or left it
// midway. Its other codes, such as that of a browse without hits, are outcomes of a search that ran
// or of a request that it could not use, and reach the client as a completed search.
constexpr int engine_failures[] = {
    17,  // the catalog cannot be read
    19,  // the tree of the words indexed since the dictionary cannot be read
    27,  // the dictionary holds no word, as a rebuild that was stopped leaves it
    28,  // the catalog is inconsistent
    38,  // a node of that tree is damaged
    40,  // no catalog
    41,  // the catalog's index is damaged
    48,  // an index job is updating the dictionary, or was killed while it did
    52,  // the index is damaged
    53,  // an entry of the vocabulary is damaged
    74,  // the catalog is too old
    75,  // the catalog is of another version
};

// The program also exits with the number of collections that are not indexed, which is never more
// than it was given.
bool is_engine_failure(int exit_code, std::size_t collection_count) {
  return std::cmp_greater(exit_code, collection_count) &&
         std::ranges::count(engine_failures, exit_code) != 0;
}

// It exits 1 too when none of the collections could be opened, and 2 when it could not read its
// files; a count of collections not indexed comes with their names.
constexpr int no_collection_opened = 1;
constexpr int files_unreadable = 2;
bool may_be_own_failure(int exit_code, std::size_t collection_count) {
  return collection_count > 0 &&
         (exit_code == no_collection_opened || exit_code == files_unreadable);
}

// The engine's temporary files go to a directory of the search's own, which is removed with them
// once the search has ended: a search that is killed cannot remove them itself.
std::string make_engine_scratch() {
  const auto base = platform::environment("ORVTEMP").value_or("");
  std::string pattern = (base.empty() ? std::string("/tmp") : base) + "/okv_temp.XXXXXX";
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

std::optional<std::string> contents_of(const platform::Descriptor& file) {
  if (::lseek(file.get(), 0, SEEK_SET) < 0) return std::nullopt;
  return platform::read_to_end(file.get());
}

}  // namespace

Searches::Searches(const Settings& settings, SessionLog& log)
    : settings_(settings),
      log_(log),
      names_path_(session_file("cname")),
      query_path_(session_file("query")),
      output_path_(session_file("rslts")) {}

SearchStart Searches::start_search(const okv::okv_search& request,
                                   const AllowedCollections& allowed) {
  abandon();
  log_.count_query();
  auto names_file = platform::create_afresh(names_path_);
  auto query_file = platform::create_afresh(query_path_);
  if (!names_file || !query_file) return report_unwritten(bool(names_file), bool(query_file));

  std::string names;
  for (const auto& name : request.collections) {
    if (std::ranges::count(allowed, name) == 0) return SearchStart::collection_not_allowed;
    names += name + '\n';
  }
  if (!all_on_disk(request.collections)) return SearchStart::collection_missing;

  const bool names_written = fill(names_file, names);
  const bool query_written = fill(query_file, request.query);
  if (!names_written || !query_written) return report_unwritten(names_written, query_written);
  for (const auto& name : request.collections) log_.collection_searched(name);

  query_ = request.query;
  collections_ = request.collections;
  started_ = Clock::now();
  return run_trawl(request.max_hits);
}

int Searches::stop() const {
  if (!child_) return okv::no_search_running;
  return ::kill(*child_, SIGTERM) == 0 ? 0 : errno;
}

bool Searches::search_exit() {
  auto outcome = outcome_if_ended();
  if (!outcome) return false;
  if (settings_.has(okv::debugging)) std::fputs("Search Exit!\n", stderr);
  const std::chrono::duration<double> elapsed = Clock::now() - started_;

  const auto output = contents_of(std::exchange(output_, {}));
  if (output && outcome->unless_named != 0 && output->empty()) {
    outcome = Outcome{outcome->unless_named, true};
  }
  results_ = {.status = output ? outcome->status : okv::search_not_run};
  if (output) {
    const auto lines = platform::lines_of(*output, longest_result_line);
    results_.lines.assign(lines.begin(), lines.end());
  }
  log_.search_ended(query_, results_.lines.size(), elapsed.count());
  if (output && outcome->engine_failed) report_failure();
  remove_files();
  return true;
}

void Searches::abandon() {
  failed_to_run_ = false;
  if (!child_) return;
  stop();
  platform::wait_for_child(*child_);
  child_.reset();
  remove_engine_scratch();
}

bool Searches::all_on_disk(const std::vector<std::string>& collections) const {
  bool complete = true;
  for (const auto& name : collections) {
    if (exists(settings_.collection_directory(name)) ||
        exists(settings_.collection_archive(name))) {
      continue;
    }
    settings_.errmsg("couldn't stat collection %s\n", name.c_str());
    complete = false;
  }
  return complete;
}

SearchStart Searches::report_unwritten(bool names_written, bool query_written) const {
  settings_.errmsg("Couldn't open temp file - \"");
  if (!names_written) settings_.errmsg("%s", names_path_.c_str());
  if (!query_written) settings_.errmsg("%s", query_path_.c_str());
  return SearchStart::no_temporary_files;
}

SearchStart Searches::run_trawl(int max_hits) {
  output_ = platform::create_afresh(output_path_, output_permissions);
  if (!output_) {
    std::perror("averin: unable to open results file for search");
    failed_to_run_ = true;
    return SearchStart::started;
  }
  const std::string engine = settings_.engine_directory();
  engine_scratch_ = make_engine_scratch();
  child_ = platform::start_child(
      {.arguments = {"trawl", names_path_, query_path_, std::to_string(max_hits)},
       .program = settings_.search_program(),
       .input = platform::inherited,
       .output = output_.get(),
       .directory = ::access(engine.c_str(), X_OK) == 0 ? engine : settings_.kvhome,
       .environment = engine_scratch_.empty() ? std::vector<std::string>{}
                                              : std::vector{"ORVTEMP=" + engine_scratch_},
       // Ctrl-C at the server's terminal reaches the search too, which must not cost the client
       // its answer.
       .untouched_signals = {SIGHUP, SIGINT}});
  if (child_) return SearchStart::started;
  const bool cannot_fork = errno == EAGAIN || errno == ENOMEM;
  std::perror(cannot_fork ? "rpc.averind: fork for search failed"
                          : "rpc.averind: execl of search failed");
  remove_engine_scratch();
  if (cannot_fork) return SearchStart::cannot_fork;
  failed_to_run_ = true;
  return SearchStart::started;
}

std::optional<Searches::Outcome> Searches::outcome_if_ended() {
  if (std::exchange(failed_to_run_, false)) return Outcome{.status = okv::search_not_run};
  int wait_status = 0;
  if (!child_ || ::waitpid(*child_, &wait_status, WNOHANG) != *child_) return std::nullopt;
  child_.reset();
  if (WIFSIGNALED(wait_status)) return Outcome{.status = WTERMSIG(wait_status)};
  const int code = WEXITSTATUS(wait_status);
  if (is_engine_failure(code, collections_.size())) return Outcome{code, true};
  return Outcome{.status = code == okv::search_not_run ? code : okv::search_completed,
                 .unless_named = may_be_own_failure(code, collections_.size()) ? code : 0};
}

void Searches::report_failure() const {
  std::string names;
  for (const auto& name : collections_) names += (names.empty() ? "" : " ") + name;
  // The query holds control sequences, which have no place in a line of the system log.
  std::string query;
  const auto is_control = [](char c) { return static_cast<unsigned char>(c) < ' ' || c == '\x7F'; };
  std::ranges::replace_copy_if(query_, std::back_inserter(query), is_control, ' ');
  settings_.errmsg("Search failed, code: %d, in %s, for the query: %s\n", results_.status,
                   names.c_str(), query.c_str());
  log_.search_failed(results_.status, names);
}

void Searches::end() {
  if (child_) {
    // Its results are wanted no more, and it must not outlive the session that reads them.
    ::kill(*child_, SIGKILL);
    platform::wait_for_child(*child_);
    child_.reset();
  }
  failed_to_run_ = false;
  remove_files();
}

void Searches::remove_files() {
  for (const auto* path : {&names_path_, &query_path_, &output_path_}) ::unlink(path->c_str());
  remove_engine_scratch();
}

void Searches::remove_engine_scratch() {
  if (engine_scratch_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(engine_scratch_, ignored);
  engine_scratch_.clear();
}

}  // namespace server
