/*
 * Gives the engine's fuzz targets a sample installation and short ways to index, search, read and
 * write it. A target builds the sample with make_collection, keeps its files in memory with
 * remember_files and puts them back with restore_files. Errors that the engine reports are
 * ordinary results here and come back as false; require is for what must hold whatever the input.
 * A collection has to be closed before its engine ends, so an OpenCollection is declared after the
 * Engine it uses.
 */
#include "fuzz/engine_target.h"

#include <filesystem>

#include "admin/indexing/indexing.h"
#include "engine/api.h"
#include "engine/base/file_system.h"
#include "engine/search/search.h"
#include "engine/store/catalog/access.h"
#include "engine/store/occurrence.h"
#include "tests/support/engine/search_fixture.h"
#include "trawl/result_line.h"

namespace fuzz {

using namespace orvex;

namespace {

// A count in a damaged file or from a peer may be in the billions.
constexpr int most_fetched = 40;
constexpr std::int32_t small_sort_buffer = 1 << 16;
constexpr FieldId title = 110;

// Reports success without syncing and returns at once where the engine would wait for another
// process, so that inputs run quickly.
struct HastyFileSystem final : FileSystem {
  int fsync(int) override { return 0; }
  void await_writer(int) override {}
};

}  // namespace

// The state and synopsis patterns hold a colon of their own, after the five that part the columns.
// The last line names another collection, and the first of the entries has no pattern.
constexpr std::string_view sample_map =
    "# comment\n"
    "Support:Reports:c:document id:110:\n"
    "Support:Reports:c:state:41:^State: ([a-z]+|[^x]{1,3})$0\\.*$\n"
    "Support:Reports:c:synopsis:128:^S[a-z]*:(.*)$0\n"
    "Other:Notes:notes:body:50:.\n";

Engine::Engine() {
  require(zrapiini(0, 0, {}, &api) == 0, "the engine starts");
  // Can be installed only now, because zrapiini makes the context that holds it.
  api->state.install<FileSystem>(std::make_unique<HastyFileSystem>());
}

Engine::~Engine() { require(zrapitrm(api) == 0, "the engine ends"); }

OpenCollection::OpenCollection(ZRAPIH* context, std::string_view name, std::string_view mode)
    : api(context) {
  // A name that is not found leaves the handle at none, so the object tests as false and the
  // destructor closes nothing.
  if (ZRCFGLOC place; zrfgsl(api, name, place) == 0) handle = zrbhop(api, place, mode, mode);
}

OpenCollection::OpenCollection(ZRAPIH* context, ZRCFGLOC location, std::string_view mode)
    : api(context), handle(zrbhop(api, location, mode, mode)) {}

OpenCollection::~OpenCollection() {
  if (*this) zrbhcl(api, handle);
}

bool OpenCollection::search(std::string_view query, Listing listing) const {
  ZRSEARCH* search = nullptr;
  ZRSSTAT status;
  Flags<SearchFlag> flags = SearchFlag::may_find_nothing;
  flags.set(SearchFlag::unlisted, listing == Listing::unlisted);
  // A result of 0 means that the search has more to do, so it is resumed until the result is
  // positive, for done, or negative, for failed.
  int result = zrshstrt(api, {&handle, 1}, no_hit_limit, flags, QueryText{test::markup(query)}, 0,
                        -1, search);
  while (result == 0) result = zrshresm(api, search, no_time_limit, Resume::go_on, status);
  if (result < 0) return false;
  for (std::int32_t position = 0, weight = 0; position < most_fetched; ++position) {
    std::size_t collection = 0;
    const std::int32_t document = zrshgf(api, search, position, collection);
    if (document == no_document || document == 0) break;
    // One handle was passed, so 0 is the only index that a hit can have.
    require(collection == 0, "a hit is in a collection that was searched");
    // Called just to exercise it: a missing weight does not make the search fail.
    zrshgw(api, search, weight);
  }
  return zrshcl(api, search, 0) == 0;
}

bool OpenCollection::read_records() const {
  const CatalogCursor cursor = zrchop(api, handle, {}, {}, CursorFlag::read_only);
  ZRCREC record;
  // Failed reads count too, so a damaged catalog that never reaches its end cannot keep the loop
  // going. After 40 attempts the result is false.
  for (int count = 0; cursor && count < most_fetched; ++count) {
    if (zrchrd(api, *cursor, record, Move::next) != 0) {
      if (zregerr(api) == Error::end_of_data) return true;
      continue;
    }
    std::string lines;
    // Both forms of the result line are made and thrown away, to run the formatting on whatever
    // the record holds.
    for (const bool is_product : {false, true}) {
      trawl::print_catalog_entry(record, {"c", is_product}, 0, lines);
    }
  }
  return false;
}

bool OpenCollection::write(ZRCREC record) const {
  const CatalogCursor cursor = zrchop(api, handle, {}, {}, CursorFlag::write);
  return cursor && zrchwr(api, *cursor, record) == 0;
}

void EngineTarget::add_document(const std::string& name, std::string_view text) const {
  // A job waits for the next second when a file has changed in this one.
  const auto an_hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  // The file is written first, as the argument, and dated afterwards; the other way round, writing
  // would renew the time.
  std::filesystem::last_write_time(home.write("data/c/" + name, text), an_hour_ago);
}

bool EngineTarget::index(ZRAPIH* api) const {
  return admin::index_collection(api, {.home = home.path(),
                                       .collection = "c",
                                       .filters = "s",
                                       .sort_buffer_size = small_sort_buffer})
      .problem.empty();
}

void EngineTarget::make_collection() const {
  const std::string_view documents[] = {"boot disk error", "`40sdisk error`s boot boot boot",
                                        "boot the kernel `8v20 1,500", "bootp e-mail `12vc++",
                                        "kernel `900+v panic, start printing"};
  int count = 0;
  for (const auto text : documents) {
    add_document(std::to_string(++count), test::markup(text) + '\n');
  }
  // Not among the files that are restored: a job refuses a stop file with another time.
  home.write("stop", "the\n");
  // The stop file's path starts from orvex/, so ../stop is the file written above, which must
  // exist before the job runs.
  home.write("orvex/c.cfg", admin::new_configuration("c") + "STP=../stop\nDYX=c.dyx\n");
  const Engine engine;
  require(index(engine.api), "the sample is indexed");
  const OpenCollection collection(engine.api, "c", "w");
  std::string many_words;
  // Makes " word0" to " word99", so the second record has 102 words beside the two of the first.
  for (int word = 0; word < 100; ++word) many_words += " word" + std::to_string(word);
  for (const std::string& text : {std::string("red boot"), "red fox" + many_words}) {
    require(collection.write({.fields = {{title, text}}}), "the sample takes a record");
  }
}

void EngineTarget::remember_files() { remembered_ = files_in(home.path("orvex")); }

void EngineTarget::restore_files() const {
  // Everything is removed first, because an input may have added files that the remembered set
  // lacks and writing alone would leave them.
  for (const auto& name : home.list("orvex")) std::filesystem::remove(home.path("orvex/" + name));
  for (const auto& [name, contents] : remembered_) home.write("orvex/" + name, contents);
}

}  // namespace fuzz
