// How a session runs its search program. Scripts stand in for `trawl` here, to show what it is
// given and to fail on cue; the real one shows only what it makes of a collection that it cannot
// search, and tests/ has the road through it.
#include <gmock/gmock.h>

#include <filesystem>

#include "tests/support/server/test_client.h"
#include "tests/support/server/test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace okv;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Fixture that runs a real server whose search program is replaced by a shell script, with one
// client logged in. A test passes script text as its query, which the session writes to its query
// file and the replacement then executes, so each test decides what the program prints and how it
// exits. The checks then look at what came back to the client, the server's output and log, and
// the files in /tmp.
class Searches : public testing::Test {
 protected:
  Searches() {
    // The query is the script to run.
    server.replace_trawl(". \"$2\"");
    server.start({"-L", "-d"});
    client.emplace().log_in(test::TestClient::Waiting::for_callback);
    session = server.sessions().at(0);
  }

  // The server puts the pid of the session process into these names, so `session` must be that pid
  // and not the daemon's.
  std::string session_file(const std::string& kind) const {
    return "/tmp/okv_" + kind + "." + std::to_string(session);
  }
  bool has_files() const {
    return std::ranges::any_of(std::array{"cname", "query", "rslts"},
                               [this](auto kind) { return fs::exists(session_file(kind)); });
  }
  // The marker appears in the engine directory, the program's working directory, only after
  // "early" is in the results file. With `exec`, sleep takes over the shell's pid, so the
  // session's signal reaches it and no grandchild lingers.
  void start_hanging_search() {
    client->start_search({"bugs"}, "echo early; touch started; exec sleep 600");
    ASSERT_TRUE(test::eventually([this] { return server.home.has("orvex/started"); }));
  }

  test::TestServer server;
  // Optional because it can log in only once the server is up, and because a test that restarts
  // the server needs a new one.
  std::optional<test::TestClient> client;
  pid_t session = 0;
};

TEST_F(Searches, TheProgramGetsItsArgumentsAndNothingElseOfTheSession) {
  // Naming a collection twice shows that the names file gets one line per request entry, without
  // merging. The inner shell must survive SIGHUP and die of SIGPIPE: 128 + 13 = 141, where a death
  // by SIGHUP would print 129.
  const auto results = client->search({"bugs", "bugs"}, R"(
      echo $1 $2 $3; cat $1; pwd; echo $ZRNLOCK $REMOTE_HOST $ORVEX
      ls -l /proc/$$/fd | grep -c socket
      sh -c 'kill -HUP $$; kill -PIPE $$' 2>/dev/null; echo $?)",
                                      7);
  const auto engine = server.home.path("orvex");
  EXPECT_THAT(results.lines,
              ElementsAre(session_file("cname") + " " + session_file("query") + " 7\n", "bugs\n",
                          "bugs\n", engine + "\n", "TRUE localhost " + engine + "\n", "0\n",
                          std::to_string(128 + SIGPIPE) + "\n"));
  EXPECT_FALSE(has_files());
}

TEST_F(Searches, TheProgramFindsAHomeThatWasGivenRelatively) {
  server.home.write("text/quillon.cfg", "# manuals\n");
  // The program runs in the engine directory, from where a home passed on as "." would lead to the
  // wrong place.
  server.start({}, ".");
  client.emplace().log_in();
  EXPECT_THAT(client->search({}, "cat $AVERINHOME/text/quillon.cfg").lines,
              ElementsAre("# manuals\n"));
}

// The program exits with an engine error when it cannot search the collections, and also with 1,
// 2, the number of collections that are not indexed, and other errors after a search that ran.
TEST_F(Searches, SignalsStatus32AndTheEnginesFailuresAreFailures) {
  EXPECT_THAT(client->search({}, "echo a; exit 82"), FieldsAre(0, ElementsAre("a\n")));
  EXPECT_THAT(client->search({}, "exit 32"), FieldsAre(32, IsEmpty()));
  EXPECT_THAT(client->search({}, "kill -KILL $$"), FieldsAre(9, IsEmpty()));
  // Fetching results moves them out of the session, so a second fetch finds the defaults: status 0
  // and no lines.
  EXPECT_THAT(client->call<okv_results>(OKVPROC_GET_SEARCH_RESULTS), FieldsAre(0, IsEmpty()));
  const std::vector<std::string> one{"bugs"};
  // Repeated names count too: exit 28 is not above 28 collections and so reads as a count, while
  // with one collection it is a failure. Exit 48 exceeds both.
  const std::vector<std::string> many(28, "bugs");
  const struct {
    int exit_code;
    const std::vector<std::string>& collections;
    int status;
  } cases[] = {{0, one, 0},   {1, one, 0},    {2, one, 0},   {3, many, 0},
               {28, many, 0}, {28, one, 28},  {48, one, 48}, {52, one, 52},
               {17, one, 17}, {48, many, 48}, {27, one, 27}};
  // The echoed line matters for codes 1 and 2: any output makes them a count of unindexed
  // collections, hence status 0.
  for (const auto& [exit_code, collections, status] : cases) {
    const auto code = std::to_string(exit_code);
    EXPECT_THAT(client->search(collections, "echo " + code + "; exit " + code),
                FieldsAre(status, ElementsAre(code + "\n")))
        << exit_code << " of " << collections.size();
  }
  // A count of collections that are not indexed comes with their names.
  for (const std::string code : {"1", "2"}) {
    EXPECT_THAT(client->search(one, "exit " + code), FieldsAre(std::stoi(code), IsEmpty())) << code;
  }
  // A program that cannot be started does not refuse the request; the failure comes as the status
  // of its results.
  fs::remove(server.home.path("bin/trawl.svr4"));
  EXPECT_THAT(client->search({}, "echo a"), FieldsAre(32, IsEmpty()));
}

TEST_F(Searches, AFailedSearchIsLoggedWithItsCodeAndCollections) {
  server.home.make_directory("data/notes");
  // The directory alone is not enough: a collection must also be in the map to be allowed, and
  // this client logged in before the entry existed.
  server.home.write("text/fullmapfile", server.home.read("text/fullmapfile") +
                                            "Support:Notes:notes:document id:110:^Document ID:\n");
  client->call(RELOAD_CNAMES);
  client->search({"bugs", "notes"}, "exit 48");
  client->search({"bugs"}, "exit 0");
  EXPECT_THAT(server.output(),
              HasSubstr("Search failed, code: 48, in bugs notes, for the query: exit 48\n"));
  // The ended search is logged first, with 0 lines, and the error follows directly.
  const auto failures = testing::ContainsRegex(
      "\\|1\\|[0-9]{11}\\|exit 48\\|0\\|[0-9.]+\n"
      "ERROR\\|[^|]+\\|1\\|48\\|bugs notes\n");
  EXPECT_THAT(server.log(), failures);
  // First and last match coincide, so the search that exited 0 added no error.
  EXPECT_EQ(server.log().find("ERROR"), server.log().rfind("ERROR"));
}

// The dictionary as a killed index job leaves it: marked as being updated, its index area spoilt.
TEST(SearchProgram, ACollectionThatItCannotSearchIsAFailedSearch) {
  constexpr std::size_t flags_at = 4;
  constexpr std::uint8_t being_updated = 0x20;
  constexpr std::size_t tables_size_at = 6;
  constexpr std::size_t unit = 256;
  test::TestServer server;
  server.add_report("bugs", "1001", "boot", "The system hangs at boot.");
  server.admin({"index", "bugs"});
  server.start();
  test::TestClient client;
  client.log_in();
  EXPECT_THAT(client.search({"bugs"}, "boot").lines, testing::SizeIs(1));

  auto dictionary = server.home.read("orvex/bugs.dct");
  dictionary.at(flags_at) = static_cast<char>(dictionary.at(flags_at) | being_updated);
  // The byte gives an offset in units of 256, so 3 would mean 768. Without the cast, a value above
  // 127 could turn negative where char is signed, and the index would be out of range.
  dictionary.at(static_cast<std::uint8_t>(dictionary.at(tables_size_at)) * unit) = '\xFF';
  server.home.write("orvex/bugs.dct", dictionary);
  EXPECT_THAT(client.search({"bugs"}, "boot"), FieldsAre(48, IsEmpty()));

  // With none of its collections open, the program has searched nothing.
  fs::remove(server.home.path("orvex/bugs.cix"));
  EXPECT_THAT(client.search({"bugs"}, "boot"), FieldsAre(1, IsEmpty()));
}

TEST_F(Searches, ALongLineComesInPieces) {
  // The 1500 characters split into 1023 and 477; only the last piece carries the newline.
  EXPECT_THAT(client->search({}, "echo " + std::string(1500, 'x')).lines,
              ElementsAre(std::string(1023, 'x'), std::string(477, 'x') + "\n"));
}

TEST_F(Searches, AreRefusedForTheWrongKeyOrCollection) {
  ++client->key;
  EXPECT_EQ(client->start_search({"bugs"}, ""), SearchStart::wrong_key);
  EXPECT_FALSE(has_files());
  --client->key;
  // It exists on disk but is not in the map, so the refusal is about permission and not absence.
  server.home.make_directory("data/private");
  EXPECT_EQ(client->start_search({"bugs", "private"}, ""), SearchStart::collection_not_allowed);
  fs::remove(server.home.path("data/bugs"));
  EXPECT_EQ(client->start_search({"bugs"}, ""), SearchStart::collection_missing);
  EXPECT_THAT(server.output(), HasSubstr("couldn't stat collection bugs\n"));

  client->call<Nothing>(OKVPROC_QUIT);
  // Requests refused after the key check leave their files behind until the session ends, which
  // happens after the quit call is answered, hence the wait.
  EXPECT_TRUE(test::eventually([this] { return !has_files(); }));
}

TEST_F(Searches, AStoppedSearchReportsItsLinesSoFar) {
  EXPECT_EQ(client->call(OKVPROC_STOP_SEARCH), -1);
  start_hanging_search();
  EXPECT_EQ(client->call(OKVPROC_SEARCH_POLL), -1);
  EXPECT_EQ(client->call(OKVPROC_STOP_SEARCH), 0);
  // SIGTERM is 15, and lines written before it are still collected.
  EXPECT_THAT(client->results(), FieldsAre(15, ElementsAre("early\n")));
  EXPECT_EQ(client->call(OKVPROC_SEARCH_POLL), 0);
}

TEST_F(Searches, AReplacedSearchIsNeverReported) {
  start_hanging_search();
  EXPECT_THAT(client->search({"bugs"}, "echo 1; echo 2"), FieldsAre(0, ElementsAre("1\n", "2\n")));
  EXPECT_THAT(test::children_of(session), IsEmpty());
  // The log records query text, and the hanging query contains "early", so an entry for the
  // replaced search would show here.
  EXPECT_THAT(server.log(), Not(HasSubstr("early")));
}

TEST_F(Searches, PlantedFilesAreNotFollowed) {
  const auto victim = server.home.write("victim", "precious");
  for (const auto* kind : {"cname", "query", "rslts"}) {
    fs::create_symlink(victim, session_file(kind));
  }
  // The script swaps the results file's name while it runs. The session reads through the
  // descriptor it opened at the start, so the line still arrives.
  const auto swap_results = "echo real; ln -sf " + victim + " " + session_file("rslts");
  EXPECT_THAT(client->search({"bugs"}, swap_results).lines, ElementsAre("real\n"));
  EXPECT_EQ(server.home.read("victim"), "precious");

  fs::create_directory(session_file("rslts"));
  EXPECT_THAT(client->search({"bugs"}, "echo a"), FieldsAre(32, IsEmpty()));
  // The directory is still there because unlink() does not remove directories. Under the query's
  // name it blocks a file needed before the search starts, so the start itself is refused.
  fs::rename(session_file("rslts"), session_file("query"));
  EXPECT_EQ(client->start_search({"bugs"}, "echo a"), SearchStart::no_temporary_files);
  fs::remove(session_file("query"));
}

TEST_F(Searches, AnUnansweredCallBackIsSentOnceAndKeepsTheResults) {
  const auto silent = CallbackService::create();
  client->call(OKVPROC_START, okv_start{.callback_program = silent->program()});
  client->start_search({"bugs"}, "echo a");
  // The service answers nothing yet, so the session waits out its callback patience before it can
  // answer this poll.
  ASSERT_TRUE(test::eventually([this] { return client->call(OKVPROC_SEARCH_POLL) == 1; }));
  EXPECT_THAT(server.output(), HasSubstr("RPC: Timed out\n"));
  EXPECT_TRUE(silent->serve());
  // One call was queued and the first serve() took it; a second would mean that the announcement
  // was repeated.
  EXPECT_FALSE(silent->serve());
}

}  // namespace
