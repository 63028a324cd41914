/*
 * Carries out one search: opens the collections, starts the search, resumes it until it is
 * finished, then reads each hit's catalog record and prints its line. SearchRun holds what is open
 * between these steps. Handles, sources and cursors are kept in the same order, because the engine
 * names a hit's collection by its index. A step that fails gives the exit status and ends the run,
 * and the destructor closes what is still open.
 */
#include "trawl/search_run.h"

#include <unistd.h>

#include <cstdio>

#include "engine/base/search_lists.h"
#include "engine/search/search.h"
#include "engine/store/catalog/access.h"
#include "engine/store/items.h"
#include "engine/store/occurrence.h"
#include "platform/files.h"
#include "platform/text.h"
#include "trawl/result_line.h"

namespace trawl {
namespace {

using namespace orvex;

constexpr int exit_no_collections = 1;
constexpr int idle_milliseconds = 100;

// Every document with a date.
constexpr const char* browse_query = "\033[t \033[31s \033[>z 01000101 \033[} \033[}";

// A name from a file made elsewhere may end in a carriage return, which a terminal would not show.
std::string shown(std::string_view name) {
  std::string text;
  for (const char c : name) {
    if (c == '\r') {
      text += "\\r";
    } else if (static_cast<unsigned char>(c) < ' ' || c == '\x7F') {
      // Without the cast, bytes from 80 up would be negative where char is signed, and would pass
      // for control characters.
      text += platform::formatted("\\x%02X", static_cast<unsigned char>(c));
    } else {
      text += c;
    }
  }
  return text;
}

// Why a configuration was not found, when the search for it was stopped.
std::string refusal(ZRAPIH* api) {
  // Any other error gives an empty text, so the message then simply ends after "not found".
  const std::string refused = zregerr(api) == Error::no_access ? refused_path(api) : "";
  return refused.empty() ? "" : ": access to " + refused + " was denied";
}

// Borrows the api and the request, and its sources hold views of the request's names, so both must
// outlive it. It can't be copied, as two copies would close the same handles.
class SearchRun {
 public:
  SearchRun(ZRAPIH* api, const Request& request) : api_(api), request_(request) {}
  SearchRun(const SearchRun&) = delete;
  SearchRun& operator=(const SearchRun&) = delete;
  // Serves the early returns of run. After a full run close_all has already emptied the members,
  // so no handle is closed twice.
  ~SearchRun() { close_all(); }

  int run() {
    for (const std::string& name : request_.collections) open_collection(name);
    if (handles_.empty()) {
      std::fputs("No valid collections!\n", stderr);
      return exit_no_collections;
    }
    // The number of unindexed collections is itself the exit status.
    if (const int count = report_unsearchable(); count > 0) return count;
    if (!start()) return report("zrshstrt");
    if (!resume()) return report("zrshresm");
    if (const int status = print_hits(); status != 0) return status;
    return close_all();
  }

 private:
  int report(const char* call) const {
    // Reads the api's current error, so call it directly after the call that failed.
    std::fprintf(stderr, "%s: zrerrno %d\n", call, number_of(zregerr(api_)));
    return number_of(zregerr(api_));
  }

  // A failure here costs the query one collection and does not end the run; run gives up when none
  // is left.
  void open_collection(const std::string& name) {
    ZRCFGLOC location;
    if (zrfgsh(api_, name, location) != 0) {
      const std::string visible = shown(name);
      std::fprintf(stderr, "collection config file (%s) not found%s\nremoving %s from query\n",
                   visible.c_str(), refusal(api_).c_str(), visible.c_str());
    } else if (const ZRBHANDLE handle = zrbhop(api_, location, "r", "r");
               handle == ZRBHANDLE::none) {
      std::fprintf(stderr, "Couldn't open collection %s\nRemoving %s from query\n", name.c_str(),
                   name.c_str());
    } else {
      handles_.push_back(handle);
      // Must grow together with handles_, or hits would be printed under another collection's
      // name.
      sources_.push_back({name, products_.is_ql_coll(name)});
    }
  }

  int report_unsearchable() const {
    std::string names;
    int count = 0;
    for (std::size_t i = 0; i < handles_.size(); ++i) {
      std::int32_t searchable = 0;
      // A collection that can't be asked counts as unsearchable too.
      if (zrbhgi(api_, handles_[i], Item::searchable, searchable) == 0 && searchable != 0) continue;
      names.append(sources_[i].collection).append(" ");
      ++count;
    }
    if (count > 0) platform::write_fully(STDOUT_FILENO, names + "\n");
    return count;
  }

  bool start() {
    constexpr std::int32_t no_remote_value = -1;
    Flags<SearchFlag> flags = SearchFlag::unlisted;
    // Makes an error in the query come back as a completion status, which print_hits reports, and
    // not as a failed call.
    flags.set(SearchFlag::errors_as_status, !request_.browse_start);
    const QueryText query{request_.browse_start ? browse_query : request_.query};
    return zrshstrt(api_, handles_, no_hit_limit, flags, query, 0, no_remote_value, search_) == 0;
  }

  bool resume() {
    ZRSSTAT status;
    int result = 0;
    // Zero means that the search goes on, a positive result that it is finished, a negative one
    // that it failed.
    while ((result = zrshresm(api_, search_, no_time_limit, Resume::go_on, status)) == 0) {
      // Pauses when the engine reports that it is idle, to keep the loop from spinning.
      if (status.idle) zrusleep(idle_milliseconds);
    }
    // After a failure the search is taken as gone, so close_all must not close it again.
    if (result < 0) search_ = nullptr;
    return result > 0;
  }

  std::int32_t item(SearchItem which) const {
    std::int32_t value = 0;
    zrshgi(api_, search_, which, {&value, 1});
    return value;
  }

  int print_hits() {
    // A search that was not completed leaves a message but still gives status 0.
    if (const std::int32_t status = item(SearchItem::completion_status); status != 0) {
      std::fprintf(stderr, "search not completed: status %d, sub-code %d\n", status,
                   item(SearchItem::hits));
      return 0;
    }
    const int first = request_.browse_start.value_or(0);
    // Positions count from 0, so with 6 documents "browse 6" has nothing to print.
    if (item(SearchItem::total_hits) <= first) return 0;
    // Opens a cursor for every collection, also for those without hits, because describe_hits
    // finds a cursor by the collection's index.
    for (const ZRBHANDLE handle : handles_) {
      if (!cursors_.emplace_back(zrchop(api_, handle, {}, {}, CursorFlag::read_only)))
        return report("zrcopen");
    }
    std::string lines;
    const int status = describe_hits(first, lines);
    // Lines gathered before an error are still written, and the error's status is returned after
    // them.
    if (platform::write_fully(STDOUT_FILENO, lines)) return status;
    std::perror("Can't write the results");
    return number_of(Error::cannot_write);
  }

  int describe_hits(int first, std::string& lines) {
    ZRCREC record;
    // Position and count are kept apart: a hit whose record has vanished moves the position on but
    // uses up none of the limit.
    for (int position = first, printed = 0; printed < request_.most_documents; ++position) {
      std::size_t collection = 0;
      const std::int32_t document = zrshgf(api_, search_, position, collection);
      if (document == no_document) break;
      if (document == 0) return report("zrsgetc");
      if (!read_record(*cursors_[collection], document, record)) {
        // An index job that ran beside the search has removed the document since.
        if (zregerr(api_) == Error::record_filtered_out) continue;
        return report("zrcread");
      }
      if (record.status.has(RecordStatus::container)) {
        return report_damaged_index(sources_[collection].collection, document);
      }
      std::int32_t weight = 0;
      // Takes no position, so it must follow the zrshgf call for the same hit.
      zrshgw(api_, search_, weight);
      print_catalog_entry(record, sources_[collection], weight, lines);
      ++printed;
    }
    return 0;
  }

  // No posting names a directory or a list file: the index, not the catalog, is wrong.
  static int report_damaged_index(std::string_view collection, std::int32_t document) {
    std::fprintf(stderr, "index of %.*s is damaged: a hit names record %d, which is no document\n",
                 static_cast<int>(collection.size()), collection.data(), document);
    return number_of(Error::index_damaged);
  }

  // An illegal seek can be a passing fault of a network file system.
  bool read_record(ZRCATH& cursor, std::int32_t document, ZRCREC& record) const {
    constexpr int most_tries = 3;
    for (int tries = 0; tries < most_tries; ++tries) {
      // An ESPIPE left over from an earlier call would otherwise cause needless tries.
      errno = 0;
      // Set anew for each try, since a failed read may have changed the record.
      record.id = document;
      if (zrchrd(api_, cursor, record, Move::to_id) == 0) return true;
      if (errno != ESPIPE) break;
    }
    return false;
  }

  // Closes whatever is open, and gives the exit status of the first failure.
  int close_all() {
    int status = 0;
    const auto note = [&status](int failure) { status = status != 0 ? status : failure; };
    // Cursors go first, then the search, and the collections that both use last. Each member is
    // emptied before its contents are closed, so a second call finds nothing. A cursor that failed
    // to open is null and is passed over.
    for (auto& cursor : std::exchange(cursors_, {})) {
      if (cursor && zrchcl(api_, std::move(cursor)) != 0) note(number_of(zregerr(api_)));
    }
    if (search_ && zrshcl(api_, std::exchange(search_, nullptr), 0) != 0) note(report("zrsclose"));
    for (const ZRBHANDLE handle : std::exchange(handles_, {})) {
      if (zrbhcl(api_, handle) != 0) note(number_of(zregerr(api_)));
    }
    if (zrshte(api_) != 0) note(report("zrbskill"));
    return status;
  }

  ZRAPIH* api_;
  const Request& request_;
  const ProductCollections products_ = ProductCollections::read_ql_config();
  std::vector<ZRBHANDLE> handles_;
  std::vector<HitSource> sources_;
  std::vector<CatalogCursor> cursors_;
  ZRSEARCH* search_ = nullptr;
};

}  // namespace

// The status is settled before the temporary object is destroyed, so a failure while its
// destructor closes things is printed at most and doesn't change it.
int run_search(ZRAPIH* api, const Request& request) { return SearchRun(api, request).run(); }

}  // namespace trawl
