// averin-admin index: makes a directory of documents searchable.
#include <unistd.h>

#include <algorithm>

#include "admin/indexing/indexing.h"
#include "admin/verb.h"
#include "engine/api.h"
#include "engine/base/paths.h"
#include "platform/collection_map.h"
#include "platform/files.h"

namespace admin {
namespace {

// Accepts the options before or after the name, and returns nothing unless exactly one name is
// left, which index_directory() turns into exit_usage. `--rebuild notes --filter s` gives the
// collection "notes", the filters "s" and a rebuild.
std::optional<IndexRequest> parse(const Request& request) {
  IndexRequest parsed{.home = request.home};
  std::vector<std::string> names;
  for (auto next = request.arguments.begin(); next != request.arguments.end(); ++next) {
    if (*next == "--rebuild") {
      parsed.rebuild = true;
    } else if (*next == "--filter" && std::next(next) != request.arguments.end()) {
      // Steps onto the value, so that the loop's own increment then passes it. The value is taken
      // as it stands, even one that starts with a dash, and a later --filter replaces an earlier
      // one. Without a value the word --filter goes to the names and is refused below.
      parsed.filters = *++next;
    } else {
      names.push_back(*next);
    }
  }
  // An option that is not known has landed among the names: alone it is caught by its dash, beside
  // a collection by the count of two.
  if (names.size() != 1 || names.front().starts_with('-')) return std::nullopt;
  parsed.collection = names.front();
  return parsed;
}

// One document and two unread ones give "notes: 1 document in the index, 2 could not be read.";
// without unread ones the second part is left out.
std::string summary(const std::string& collection, const IndexOutcome& outcome) {
  std::string line = collection + ": " + std::to_string(outcome.documents) +
                     (outcome.documents == 1 ? " document" : " documents") + " in the index";
  if (outcome.unread > 0) line += ", " + std::to_string(outcome.unread) + " could not be read";
  return line + ".";
}

// Carries the program's name itself, as unreadable() does, so both go straight to std::cerr;
// through tell() the name would stand there twice.
std::string left_out(const std::string& collection, const IndexOutcome& outcome) {
  const bool one = outcome.left_out == 1;
  return "averin-admin: " + collection + ": " + std::to_string(outcome.left_out) +
         (one ? " file was" : " files were") + " left out, since " +
         (one ? "its path is" : "their paths are") + " longer than " +
         std::to_string(orvex::longest_path) + " characters; " + outcome.log + " names " +
         (one ? "it." : "them.");
}

std::string unreadable(const std::string& collection, const IndexOutcome& outcome) {
  const bool one = outcome.unreadable == 1;
  return "averin-admin: " + collection + ": " + std::to_string(outcome.unreadable) +
         (one ? " file or directory was" : " files or directories were") +
         " left out, since this user may not read " + (one ? "it; " : "them; ") + outcome.log +
         " names " + (one ? "it." : "them.");
}

// A filter list that reads nothing leaves the collection empty however many documents it has.
std::string unsearchable(const std::string& collection, const IndexOutcome& outcome) {
  // Asked before the general case, since more documents would not help a collection whose filters
  // read nothing. Only another list and a rebuild do.
  if (lists_sections_without_their_filters(outcome.filters)) {
    return collection + " cannot be searched: its filter list \"" + outcome.filters +
           "\" reads nothing, since chtml needs !LIST, the filters that read each section, as in "
           "\"chtml!t/@\"; index it again with --rebuild and --filter with such a list.";
  }
  return collection +
         " cannot be searched until it holds a document; until then a search that names it finds "
         "nothing, in any collection.";
}

void tell(const std::string& sentence) { std::cerr << "averin-admin: " << sentence << '\n'; }

// As first made, it says that there is nothing to report, which is also what a remote collection
// gets.
struct MapVerdict {
  bool has_fault_for_collection = false;  ///< A bad line may be the collection's.
  std::string not_offered;  ///< Why the server does not offer the collection; empty when it does.
};

/// Names the map's bad lines, which the filter "ckv" leaves out, and its lines that change
/// nothing, and says that the server then offers no dataset.
MapVerdict read_map(const std::string& home, const std::string& collection) {
  const std::string path = home + "/text/fullmapfile";
  const auto text = platform::read_file(path);
  if (!text) {
    // A failed read does not say why it failed, so access() tells a file that is there but cannot
    // be read from one that is missing.
    return {.not_offered = ::access(path.c_str(), F_OK) == 0 ? path + " cannot be read"
                                                             : "there is no " + path};
  }
  const auto map = platform::CollectionMap::read(*text);
  for (const std::string& line : platform::described_faults(map, path)) tell(line);
  // Any bad line is told, whichever collection it belongs to, since one is enough to keep the
  // server from offering every dataset.
  if (!map.faults.empty()) {
    tell("rpc.averind offers no dataset at all while " + path +
         " holds a line that cannot be used.");
  }
  // Ends here without a reason in `not_offered`: the bad line may be the one for this collection,
  // so "has no line for it" could be untrue.
  if (map.has_fault_for(collection)) return {.has_fault_for_collection = true};
  const auto is_its_own = [&](const platform::MapEntry& entry) {
    return entry.collection == collection;
  };
  if (std::ranges::any_of(map.entries, is_its_own)) return {};
  return {.not_offered = path + " has no line for it"};
}

int index_directory(const Request& request) {
  auto indexing = parse(request);
  if (!indexing) return exit_usage;
  // Steps are shown only on a terminal, so that output sent to a file or a pipe holds just the
  // results and the messages of a server.
  if (::isatty(STDOUT_FILENO))
    indexing->progress = [](std::string_view step) { std::cout << step << "..." << std::endl; };
  indexing->server_message = [](std::string_view line) { std::cout << line << std::endl; };
  ::setenv("ORVEX", (request.home + "/orvex").c_str(), 1);
  ::setenv("CNAME", indexing->collection.c_str(), 1);
  const bool remote = names_remote_collection(indexing->collection);
  // Read before the engine starts, so bad lines are named ahead of the job's own output. The map
  // lies in this machine's home and says nothing of a collection on another server, so it is not
  // read for one.
  const MapVerdict map = remote ? MapVerdict{} : read_map(request.home, indexing->collection);

  orvex::ZRAPIH* api = nullptr;
  if (const int error = orvex::zrapiini(0, 0, {}, &api); error != 0) {
    return fail("Cannot start the engine: error " + std::to_string(error) + ".");
  }
  // What is printed from here on comes from `outcome` and `map`, not from the engine, so the
  // engine can be ended at once, whether the job went well or not.
  const IndexOutcome outcome = index_collection(api, *indexing);
  orvex::zrapitrm(api);
  // Told even when the job failed afterwards, since the files have been moved by then and the user
  // must learn where they are.
  for (const auto& [path, now] : outcome.set_aside) {
    std::cerr << "averin-admin: " << indexing->collection
              << ": the catalog could not be opened and was begun anew; " << path << " is now "
              << now << ".\n";
  }
  // The documents of a collection on a server are counted there.
  if (outcome.problem.empty() && !remote)
    std::cout << summary(indexing->collection, outcome) << '\n';
  // Both notices come before the check for a problem, which returns and would otherwise hide them.
  if (outcome.left_out > 0) std::cerr << left_out(indexing->collection, outcome) << '\n';
  if (outcome.unreadable > 0) std::cerr << unreadable(indexing->collection, outcome) << '\n';
  // Must come before the check of `searchable`, which a failed run may never have asked about.
  if (!outcome.problem.empty()) return fail(outcome.problem);
  if (!map.not_offered.empty())
    tell(indexing->collection + " is not offered by rpc.averind: " + map.not_offered + ".");
  if (!remote && !outcome.searchable) tell(unsearchable(indexing->collection, outcome));
  // The index is complete as far as it goes, yet the command fails, so that a script notices that
  // lines of the map were left out. That the server does not offer the collection, or that it
  // cannot be searched, is only told and leaves the exit status a success.
  if (map.has_fault_for_collection) {
    return fail(indexing->collection + " was indexed without the lines of " + request.home +
                "/text/fullmapfile named above.");
  }
  return EXIT_SUCCESS;
}

}  // namespace

const Verb index_verb{
    .name = "index",
    .synopsis = "[--filter LIST] [--rebuild] COLLECTION[@NODE]",
    .description =
        "Indexes data/COLLECTION/, or brings its index up to date. Documents are\n"
        "read through the filters in LIST: \"ckv\", or what the collection had before.\n"
        "--rebuild indexes everything anew, as a changed text/fullmapfile,\n"
        "text/literal, stop list or LIST requires; meanwhile, and while it holds\n"
        "no document, a search that names COLLECTION finds nothing at all.\n"
        "Files documents/ID.TYPE[.Z] and descriptions/ID.desc are one document.\n"
        "With @NODE the job runs on that engine server, and its messages are shown.",
    .run = index_directory};

}  // namespace admin
