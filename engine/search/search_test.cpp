// The course of a search: limits, slices, sets, the B-tree, spilling and remote servers.
#include <gmock/gmock.h>

#include <csignal>
#include <ctime>

#include "engine/base/file_system.h"
#include "engine/base/format.h"
#include "engine/base/objects/session_store.h"
#include "engine/base/search_lists.h"
#include "engine/index/index_files.h"
#include "engine/search/failure.h"
#include "engine/store/occurrence.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/engine/scripted_peer.h"
#include "tests/support/engine/search_fixture.h"

namespace orvex {
namespace {

using test::markup;
using Searches = test::SearchTest;

// A hit prints as its document, with the collection's index and a slash before it in any
// collection but the first, and with its weight after it when the query ranks. The first text of a
// collection is document 2. So 1/2=2 is document 2 of the second collection, where x stands twice.
TEST_F(Searches, CollectionsAreRankedTogetherOrOneByOne) {
  const auto first = collection_of("a", {"x", "x x x", "y"});
  const auto second = collection_of("b", {"x x"});
  EXPECT_EQ(find({first, ZRBHANDLE::none, second}, "x"), "2 3 2/2");
  EXPECT_EQ(find({first, second}, "`2:1$v x"), "3=3 1/2=2 2=1");
  // With the option 1 added, in either spelling, the first collection's hits all come before the
  // second's, whatever their weights.
  EXPECT_EQ(find({first, second}, "`1;2:1$v x"), "3=3 2=1 1/2=2");
  EXPECT_EQ(find({first, second}, "`1$v `2:1$v x"), "3=3 2=1 1/2=2");
  EXPECT_EQ(find({first, second}, "`2:1$v x", 2), "3=3 1/2=2");
  EXPECT_EQ(hits_of(run({first, second}, {})), "2 3 4 1/2");

  // Without a ranking the limit ends the collecting itself, so the first two hits found are what
  // is left. The search still completes, with busy in the error state to say that hits may be
  // missing.
  ZRSEARCH* cut = run({first, second}, QueryText{"x"}, {}, 2);
  EXPECT_EQ(error(), Error::busy);
  EXPECT_EQ(zrbhcl(api, first), -1) << "the search uses it";
  EXPECT_EQ(hits_of(cut), "2 3");

  ZRSEARCH* counted = run({first, second}, QueryText{"x"}, SearchFlag::count_only);
  std::array<std::int32_t, 2> counts{};
  std::size_t collection = 0;
  EXPECT_EQ(zrshgi(api, counted, SearchItem::hits, counts), 0);
  EXPECT_EQ(counts, (std::array{2, 1}));
  EXPECT_EQ(zrshgf(api, counted, 0, collection), 0);
  EXPECT_EQ(error(), Error::counted_only);
  zrshcl(api, counted, 0);
}

// So many hits that a search which keeps no list puts only the best in order before they are read.
TEST_F(Searches, HitsThatAreNotKeptAreReadInTheOrderOfAKeptList) {
  // Each text holds x from 1 to 5 times: text 0 once, text 1 three times, as 7 % 5 is 2. Five
  // weights for 6000 hits make many ties, and the hits go far past the 500 that the search sorts
  // at first, so reading on has to order the rest as a full sort would.
  std::vector<std::string> texts;
  for (int document = 0; document < 6000; ++document) {
    std::string text = "y";
    for (int count = document * 7 % 5; count >= 0; --count) text += " x";
    texts.push_back(text);
  }
  const auto collection = collection_of("a", texts);
  const QueryText query{markup("`2:1$v x")};
  const std::string kept = hits_of(run({collection}, query));
  ASSERT_EQ(std::ranges::count(kept, ' '), 5999);
  EXPECT_EQ(hits_of(run({collection}, query, SearchFlag::unlisted | SearchFlag::may_find_nothing)),
            kept);
}

// In this set a document is its number in the member times 4 plus the member's place, from 1:
// documents 2, 3 and 4 of a are 9, 13 and 17, and document 2 of b is 10. Hits come member by
// member, so 10 follows 17.
TEST_F(Searches, ASetNumbersItsHitsByMember) {
  close(collection_of("a", {"x", "y", "x y"}));
  close(collection_of("b", {"x y"}));
  scratch.write("orvex/set.cfg", "COL1=a\nCOL2=b\n");
  const auto set = open("set", "r", "r");
  ZRSEARCH* earlier = run({set}, QueryText{"x"});
  // The stored list holds 9, 17 and 10, and y is in 13, 17 and 10, which leaves 17 and 10.
  EXPECT_EQ(find({set}, "y `r" + std::to_string(result_list_id(earlier)) + ";`}"), "17 10");
  EXPECT_EQ(hits_of(earlier), "9 17 10");
  EXPECT_EQ(hits_of(run({set}, {})), "9 13 17 10");
}

TEST_F(Searches, BadRequestsAreRefused) {
  const auto collection = collection_of("a", {"x"});
  make_collection("empty");
  ZRSEARCH* search = nullptr;
  const auto start = [&](std::vector<ZRBHANDLE> handles, const Query& query) {
    return zrshstrt(api, handles, 0, {}, query, 0, 0, search);
  };
  // One handle more than a search takes, and then a call whose only handle is empty, which leaves
  // nothing to search.
  EXPECT_EQ(start(std::vector(17, collection), QueryText{"x"}), -303);
  EXPECT_EQ(start({ZRBHANDLE::none}, QueryText{"x"}), -302);
  EXPECT_EQ(start({collection}, QueryFile{""}), -306);
  EXPECT_EQ(find({open("empty")}, "x"), "error 27/0");
  EXPECT_EQ(hits_of(run({collection}, QueryText{"zzz"}, {})), "error 82/0");

  ASSERT_EQ(start({collection}, QueryText{"x"}), 0);
  ZRSEARCH* running = search;
  EXPECT_EQ(start({collection}, QueryText{"x"}), -1);
  EXPECT_EQ(error(), Error::busy);
  ZRSSTAT status;
  // Told to finish before its first slice, the search collects nothing and yet succeeds, with
  // interrupted in the error state. As it has no hits and no flag that allows for none, `conclude`
  // also withdraws it.
  EXPECT_EQ(zrshresm(api, running, 0, Resume::finish_with_what_there_is, status), 1);
  EXPECT_EQ(error(), Error::interrupted);

  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "`t";
  EXPECT_EQ(find({collection}, deep), "error 46/14");
  EXPECT_EQ(find({collection}, "`z1`A2`}"), "error 58/0");
}

// Hits that are kept with their positions come document by document, the others a batch at a time:
// both go on where a slice ended. A timer that fires without pause stands for a search that
// outlasts every slice; a search that is done before it first fires is run again under a timer that
// fires sooner, until one has been sliced.
TEST_F(Searches, ASliceOfTimeEndsAndTheNextGoesOn) {
  struct Sliced {
    int slices = 1;
    std::string hits;
  };
  // Runs one search in slices of a millisecond, under a timer whose interval is in nanoseconds.
  const auto sliced_once = [this](const ZRBHANDLE& collection, int documents,
                                  Flags<SearchFlag> flags, long interval) {
    ZRSEARCH* search = nullptr;
    EXPECT_EQ(zrshstrt(api, {&collection, 1}, 0, flags, QueryText{"x"}, 0, 0, search), 0);
    const itimerspec often{{0, interval}, {0, interval}};
    timer_t timer{};
    // A timer made without an event sends SIGALRM, which by default ends the process. So the
    // signal is ignored before the timer exists, and gets its usual handling back only after the
    // timer is deleted.
    const auto usual = std::signal(SIGALRM, SIG_IGN);
    EXPECT_EQ(::timer_create(CLOCK_MONOTONIC, nullptr, &timer), 0);
    ::timer_settime(timer, 0, &often, nullptr);
    ZRSSTAT status;
    Sliced result;
    // A result of 0 means that the slice ended with work left, so `slices` is 2 after the first
    // cut. The search is all local, so such a call has worked and is not idle.
    for (; zrshresm(api, search, 1, Resume::go_on, status) == 0; ++result.slices)
      EXPECT_FALSE(status.idle);
    ::timer_delete(timer);
    std::signal(SIGALRM, usual);
    EXPECT_EQ(status.total_hits, documents);
    result.hits = hits_of(search);
    return result;
  };
  const auto sliced = [&](int documents, Flags<SearchFlag> flags, long interval) {
    const auto collection =
        collection_of("a" + std::to_string(documents), std::vector<std::string>(documents, "x"));
    constexpr long shortest = 500;
    constexpr int sooner = 4;
    Sliced result;
    // Stops at the first run that was sliced. From 50000 the tries are 50000, 12500, 3125 and 781,
    // and from 10000 they are 10000, 2500 and 625; the next would be below the shortest.
    for (; interval >= shortest && result.slices == 1; interval /= sooner)
      result = sliced_once(collection, documents, flags, interval);
    EXPECT_GT(result.slices, 1);
    return result.hits;
  };
  EXPECT_EQ(sliced(3, {}, 50000), "2 3 4");
  constexpr int many = 40;
  std::string every;
  for (int document = 2; document <= many + 1; ++document) every += std::to_string(document) + " ";
  every.pop_back();
  EXPECT_EQ(sliced(many, SearchFlag::unlisted, 10000), every);
}

// Where the hits need no positions, a word's forms, and an AND or a phrase of such words, are read
// past the cursors that a kept list takes: the ranks, the order, the rank floor and the damage they
// meet are alike.
TEST_F(Searches, AWordRanksAlikeWhetherItsHitsAreKeptOrNot) {
  // The counts go by different remainders, so that the texts mix the forms in many ways. Text 4
  // has boot five times, as 4 * 37 % 11 is 5, while text 44 has none, as 44 is a multiple of 11.
  // The word y is in every text and zzz in none.
  std::vector<std::string> texts;
  for (int document = 0; document < 200; ++document) {
    std::string text = "y";
    for (int count = document % 4 == 0 ? document * 37 % 11 : 0; count > 0; --count)
      text += " boot";
    for (int count = document % 6 == 0 ? document % 5 : 0; count > 0; --count) text += " booted";
    for (int count = document % 5 == 1 ? document % 4 + 1 : 0; count > 0; --count) text += " boots";
    for (int count = document % 7 == 1 ? document % 3 + 1 : 0; count > 0; --count)
      text += " bootsy";
    for (int count = document % 50 == 7 ? 300 + document : 0; count > 0; --count) text += " many";
    // Words of 20 and of 70 forms, which a word's reading and the cursors' heap merge apart.
    for (const int forms : {20, 70}) {
      // 11 shares no factor with 20 or 70, so every form turns up: formaa to format, and wideaa to
      // widecr. Form 27 of the 70 ends in bb, as 27 / 26 and 27 % 26 are both 1.
      const int form = document * 11 % forms;
      const std::string word = std::string(forms == 20 ? " form" : " wide") +
                               static_cast<char>('a' + form / 26) +
                               static_cast<char>('a' + form % 26);
      for (int count = document % 3 == 0 ? 0 : document % 4 + 1; count > 0; --count) text += word;
    }
    texts.push_back(text);
  }
  const auto collection = collection_of("a", texts);
  // No hits are written down for these queries: the search that keeps its list is the measure for
  // the one that does not. A new query needs only a line here, with words that the texts above
  // hold or, like zzz, lack.
  for (const char* query : {"`2:1$v boot",
                            "`2:4$v boot`-w",
                            "`2:4>300$v boot`-w",
                            "`2:1$v boot`-w",
                            "`2:4$v many",
                            "boot`-w",
                            "`2:3$v `u boot booted `}",
                            "`2:4$v `t boot booted `}",
                            "`2:4$v `t boot`-w y `}",
                            "`2:3$v `t boot`-w many `}",
                            "`2:4$v `t y boots`-w boot `}",
                            "`2:4$v `t boot zzz `}",
                            "`2:4>300$v `t boots y `}",
                            "`2:4$v boots`-w",
                            "`2:4$v `t boots`-w boot `}",
                            "`2:4$v `p boot booted `}",
                            "`2:4$v `p y boot`-w `}",
                            "`2:3$v `p boot`-w boot `}",
                            "`2:1$v `p boot boot `}",
                            "`2:4$v `p y boot booted `}",
                            "`2:4$v `3p boot boots `}",
                            "`2:4$v `p boot zzz `}",
                            "`2:4>500$v `p y boot`-w `}",
                            "`p boots bootsy `}",
                            "`2:2$v `p booted boot`-w many `}",
                            "`2:4$v `3p boot`-w many `}",
                            "`2:4$v `2p y booted `}",
                            "`2:4$v form`-w",
                            "`2:4>2$v form`-w",
                            "`2:4$v wide`-w",
                            "`2:4$v `t form`-w wide`-w `}",
                            "`2:4$v `t form`-w y `}",
                            "`2:4$v `p y form`-w `}",
                            "`2:4$v `p form`-w wide`-w `}"}) {
    const QueryText text{markup(query)};
    EXPECT_EQ(hits_of(run({collection}, text, SearchFlag::unlisted | SearchFlag::may_find_nothing)),
              hits_of(run({collection}, text)))
        << query;
  }
  // With a limit, both ways also have to leave the same three hits.
  EXPECT_EQ(
      hits_of(run({collection}, QueryText{markup("`2:4$v boot`-w")}, SearchFlag::unlisted, 3)),
      hits_of(run({collection}, QueryText{markup("`2:4$v boot`-w")}, {}, 3)));

  close(collection);
  close(collection_of("d", std::vector<std::string>(30, "w")));
  ASSERT_TRUE(join_last_documents("d", "W"));
  // The damage stops every search until the engine starts again.
  for (const char* query : {"`2:4$v w", "`2:4$v `p w w `}"}) {
    restart();
    const auto damaged = open("d", "r", "r");
    EXPECT_EQ(hits_of(run({damaged}, QueryText{markup(query)},
                          SearchFlag::unlisted | SearchFlag::may_find_nothing)),
              "error 52/0")
        << query;
    close(damaged);
  }
}

TEST_F(Searches, LongPostingsAreReadInPiecesOrSpilled) {
  // Document 2 holds the phrase y x 49999 times, which makes 99998 positions, but the weight stops
  // at 65535. Document 4 adds one y z at its end. Document 3 holds y x once: two positions, weight
  // 2.
  std::string text;
  for (int i = 0; i < 50000; ++i) text += "x y ";
  close(collection_of("a", {text, "y x", text + "z"}));
  std::vector<std::intptr_t> parameters(api_parameter_count, -1);
  parameters[options_parameter] = 1;
  restart(parameters);
  const auto collection = open("a", "r", "r");
  const QueryText query{markup("`2:1$v `u `p y z `} `p y x`} `}")};
  EXPECT_EQ(hits_of(run({collection}, query)), "2=65535 4=65535 3=2");
  // Without the flag the spill file stays empty; with it the same query fills the file and has to
  // find the same hits.
  EXPECT_EQ(zrrfsize(api, spill_slot(api)), 0);
  EXPECT_EQ(hits_of(run({collection}, query, SearchFlag::may_spill)), "2=65535 4=65535 3=2");
  EXPECT_GT(zrrfsize(api, spill_slot(api)), 0);
  // A phrase whose hits need no positions reads them as the pieces come.
  const QueryText phrase{markup("`2:1$v `p y x `}")};
  EXPECT_EQ(hits_of(run({collection}, phrase, SearchFlag::unlisted)),
            hits_of(run({collection}, phrase)));
  EXPECT_EQ(hits_of(run({collection}, phrase, SearchFlag::unlisted | SearchFlag::may_spill)),
            hits_of(run({collection}, phrase)));
}

TEST_F(Searches, APostingsListThatLacksADocumentOrAPositionOfItsTermIsDamaged) {
  // Each kind of damage has to end in the same error, not in a shorter list of hits.
  for (const CountedDamage damage : counted_damages) {
    // Each in a collection of its own, named for the damage.
    const std::string name(1, static_cast<char>('a' + static_cast<int>(damage)));
    // The last search quit for damage, which a program of its own would not see.
    zrsquit = Error::none;
    close(collection_of(name, std::vector<std::string>(30, twice_far_apart("w"))));
    ASSERT_TRUE(make(damage, name, "W")) << describe(damage);
    EXPECT_EQ(find({open(name, "r", "r")}, "w"), "error 52/0") << describe(damage);
  }
}

TEST_F(Searches, APostingsListThatNamesADocumentAboveTheHighestRecordIsDamaged) {
  close(collection_of("a", std::vector<std::string>(30, "w")));
  // The members of a set share one catalog, and the first has records where the second has none.
  close(collection_of("b", std::vector<std::string>(40, "w")));
  // The damaged list names document 32. The 40 texts of b reach document 41, but the 30 of a end
  // at 31, so in the set the check has to go by the member's own highest record.
  scratch.write("orvex/set.cfg", "COL1=b\nCOL2=a\n");
  const auto postings = scratch.path("orvex/a.ref");
  std::string bytes = platform::read_file(postings).value();
  // In every list of several documents the last one moves on by one, past the catalog's end in the
  // word's list.
  for (std::size_t start = 0, end = bytes.find('\xFC'); end != std::string::npos;
       start = end + 1, end = bytes.find('\xFC', start)) {
    // Looking backwards from a list's end can lead into an earlier list; then this one has no
    // marker and stays as it is. A marker that is not found is the largest number there is and
    // would pass the second test, so the first has to rule it out.
    const std::size_t marker = bytes.rfind('\xFD', end);
    if (marker != std::string::npos && marker >= start) ++bytes[marker + 1];
  }
  ASSERT_TRUE(platform::write_file(postings, bytes));
  // The damage stops every search until the engine starts again.
  for (const char* name : {"a", "set"}) {
    for (const char* query : {"w", "`2:1$v w", "`p w w `}"}) {
      restart();
      const auto damaged = open(name, "r", "r");
      EXPECT_EQ(find({damaged}, query), "error 52/0") << name << " " << query;
      close(damaged);
    }
  }
}

TEST_F(Searches, TheTreeHasTheLastWordOnRecordsWrittenSinceIndexing) {
  close(collection_of("t", {"old", "other"}, "DYX=t.dyx\n"));
  const auto collection = open("t", "w", "w");
  // Id 0 makes a new record, and the write returns its number. Any other id is read first, and the
  // title replaces all of its fields.
  const auto rewrite = [&](RecordId id, const std::string& title) {
    auto cursor = writer(collection);
    ZRCREC record = id == 0 ? ZRCREC{} : read(*cursor, id);
    record.fields = {{110, title}};
    return write(*cursor, record);
  };
  ASSERT_EQ(rewrite(0, "red fox"), 4);
  ASSERT_EQ(rewrite(0, "red hen"), 5);
  // Document 3 comes from the index, and record 4, written since, from the tree.
  EXPECT_EQ(find({collection}, "`32:255s `u other `p red fox `} `}"), "3 4");
  close(collection);
  index("t");

  const auto merged = open("t", "w", "w");
  ASSERT_EQ(merged, collection);
  EXPECT_EQ(find({merged}, "`110s red"), "4 5");
  ASSERT_EQ(rewrite(4, "grey fox"), 4);
  // The index still has record 4 under red; the tree knows the new title and takes it out.
  EXPECT_EQ(find({merged}, "`110s red"), "5");
  EXPECT_EQ(find({merged}, "`110s `t fox `x grey `}"), "");
  EXPECT_EQ(find({merged}, "`110s `u gr`-w hen `}"), "4 5");
  // The word fox leads to record 4, rewritten since indexing, and ranking it is refused. The word
  // hen leads to record 5, which is still as it was indexed.
  EXPECT_EQ(find({merged}, "`2:4$v `110s fox"), "error 46/62");
  EXPECT_EQ(find({merged}, "`2:4$v `110s hen"), "5=1000") << "the tree has nothing to rank";
}

TEST_F(Searches, OpenFilesAreGivenUpWhenTheIndexIsReplaced) {
  const auto collection = collection_of("a", {"x"});
  // This first search opens the index files. Another process then replaces the index while the
  // collection stays open here, and the next search has to find document 3.
  EXPECT_EQ(find({collection}, "x"), "2");
  add_document("a", "e", "x\n");
  ASSERT_TRUE(platform::run_command({{test::built("bin/averin-admin"), "index", "a"}}).succeeded());
  EXPECT_EQ(find({collection}, "x"), "2 3");
}

// An index job that finishes its swap while the search waits for it.
class SwappingJob : public FileSystem {
 public:
  // Reads the dictionary before the test marks it, so the job has to be made first. `dictionary_`
  // has to stay declared before `unmarked_`, which is read by that path.
  SwappingJob(std::string dictionary, int waits_until_done)
      : dictionary_(std::move(dictionary)),
        unmarked_(platform::read_file(dictionary_).value()),
        waits_until_done_(waits_until_done) {}

  // Takes the place of a real wait. At the chosen one it puts the unmarked dictionary back, as the
  // end of a swap would. The count starts at 1, so -1 is never reached.
  void await_writer(int) override {
    if (++waits == waits_until_done_) platform::write_file(dictionary_, unmarked_);
  }

  int waits = 0;

 private:
  std::string dictionary_;
  std::string unmarked_;
  int waits_until_done_;
};

TEST_F(Searches, ASearchWaitsAWhileForAnIndexJobToFinishItsSwap) {
  // The search looks once more after its last wait: a swap that ends at wait 100 is in time, while
  // one due at wait 101 fails after 100 waits.
  constexpr int waits_allowed = 100;
  const struct {
    int waits_until_done;
    int waits;
    std::string hits;
  } cases[] = {{1, 1, "2"},
               {30, 30, "2"},
               {waits_allowed, waits_allowed, "2"},
               {waits_allowed + 1, waits_allowed, "error 48"},
               {-1, waits_allowed, "error 48"}};
  for (const auto& [waits_until_done, waits, hits] : cases) {
    // Adding 1 turns -1 into a0 and keeps the minus sign out of the name.
    const std::string name = "a" + std::to_string(waits_until_done + 1);
    const auto collection = collection_of(name, {"x"});
    const std::string dictionary = scratch.path("orvex/" + name + ".dct");
    auto& job = static_cast<SwappingJob&>(api->state.install<FileSystem>(
        std::make_unique<SwappingJob>(dictionary, waits_until_done)));
    ASSERT_EQ(zrixdset(api, dictionary, true), std::nullopt);
    EXPECT_THAT(find({collection}, "x"), testing::StartsWith(hits)) << waits_until_done;
    // The count is read before the next line puts another file system in the job's place.
    EXPECT_EQ(job.waits, waits) << waits_until_done;
    api->state.install<FileSystem>(std::make_unique<FileSystem>());
    close(collection);
  }
}

class RemoteSearches : public test::SearchTest {
 protected:
  // The members of this class, `peer` among them, are destroyed before the base class is, so what
  // still talks to the peer has to be closed here.
  ~RemoteSearches() override { close_all(); }

  // The search's first collection is local, its second is the server's handle 7.
  test::ScriptedPeer& starts_search() {
    peer.login(13).find_collection("far").open_collection();
    // The engine chooses the sub-search's id, so it is taken from the request: the first 4 of its
    // last 8 bytes, kept as hex for the reports.
    peer.expect("0016 0002 0000 0007").take_packet([this](std::string_view values) {
      for (const char byte : values.substr(values.size() - 8, 4)) id += hex_byte(byte);
    });
    return peer.send("00FD")
        .expect("0008 1B '[2:1$vx'")
        .send("00FD")
        .expect("0000")
        .send("0000 00000063");
  }
  test::ScriptedPeer& reports(const std::string& status, const std::string& rest) {
    // The message is built when it is sent, because `id` is still empty while the script is being
    // written.
    return peer.notify([=, this] { return "0000" + status + id + rest; });
  }
  // Starts the peer, so the script has to be written before this call. The local texts give
  // document 2 the weight 1 and document 3 the weight 3.
  std::string search_both() {
    const auto local = collection_of("a", {"x", "x x x"});
    peer.start();
    const test::ScopedVariable nodes("ZRNPATH", peer.node_path());
    far = open("far", "r", "r");
    return find({local, far}, "`2:1$vx");
  }

  test::ScriptedPeer peer;
  std::string id;
  ZRBHANDLE far{};
};

TEST_F(RemoteSearches, HitsOfAServerAreMergedByRank) {
  starts_search();
  reports("0000", "0001 00000000 00000001");
  reports("0001", "0001 00000000 00000002 0000 0000 0000 00000000 0000");
  // Each answer holds a hit's data reference and its key, and the keys end in the weights 5 and 1.
  peer.expect("0039 00000063")
      .send("00000011 3FC00005 40800000")
      .send("00000022 3FC00001 40800001");
  peer.send("FFFFFFFF 00000000 00000000 0000 0000 0000");
  // The documents are asked for by data reference: 11 is document 46 in hex, which is 70, and 22
  // is 47, which is 71.
  peer.expect("0018 00000063 00000011").send("0000 00000046");
  peer.expect("0018 00000063 00000022").send("0000 00000047");
  peer.expect("0017 00000063 0000").send("0000").close_collection();
  // The local and the remote hit of weight 1 tie, and the local one comes first.
  EXPECT_EQ(search_both(), "1/70=5 3=3 2=1 1/71=1");
}

TEST_F(RemoteSearches, AServersFailureEndsTheSearch) {
  starts_search();
  // In hex, 0034 and 0007 are the error 52 and its sub-code 7. The server gets one more request
  // about search 63 before the collection is closed.
  reports("FFFF", "0001 0034 0007 0001");
  peer.expect("0030 00000063").close_collection();
  EXPECT_EQ(search_both(), "error 52/7");
}

TEST_F(RemoteSearches, AReportOnAnotherSubSearchIsRefused) {
  starts_search();
  // This report names sub-search 0, the local one, where the reports of the other tests name 1.
  reports("0000", "0000 00000009 00000009");
  EXPECT_EQ(search_both(), "error 67/0");
  EXPECT_EQ(close(far), -1) << "the connection is out of step";
}

}  // namespace
}  // namespace orvex
