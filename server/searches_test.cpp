// How a session runs its search program. Scripts stand in for `trawl` here, to show what it is
// given and to fail on cue; tests/ has the road through the real one.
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

class Searches : public testing::Test {
 protected:
  Searches() {
    // The query is the script to run.
    server.replace_trawl(". \"$2\"");
    server.start({"-L", "-d"});
    client.emplace().log_in(test::TestClient::Waiting::for_callback);
    session = server.sessions().at(0);
  }

  std::string session_file(const std::string& kind) const {
    return "/tmp/okv_" + kind + "." + std::to_string(session);
  }
  bool has_files() const {
    return std::ranges::any_of(std::array{"cname", "query", "rslts"},
                               [this](auto kind) { return fs::exists(session_file(kind)); });
  }
  void start_hanging_search() {
    client->start_search({"bugs"}, "echo early; touch started; exec sleep 600");
    ASSERT_TRUE(test::eventually([this] { return server.home.has("orvex/started"); }));
  }

  test::TestServer server;
  std::optional<test::TestClient> client;
  pid_t session = 0;
};

TEST_F(Searches, TheProgramGetsItsArgumentsAndNothingElseOfTheSession) {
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
  server.start({}, ".");
  client.emplace().log_in();
  EXPECT_THAT(client->search({}, "cat $AVERINHOME/text/quillon.cfg").lines,
              ElementsAre("# manuals\n"));
}

TEST_F(Searches, OnlySignalsAndStatus32AreFailures) {
  EXPECT_THAT(client->search({}, "echo a; exit 82"), FieldsAre(0, ElementsAre("a\n")));
  EXPECT_THAT(client->search({}, "exit 32"), FieldsAre(32, IsEmpty()));
  EXPECT_THAT(client->search({}, "kill -KILL $$"), FieldsAre(9, IsEmpty()));
  EXPECT_THAT(client->call<okv_results>(OKVPROC_GET_SEARCH_RESULTS), FieldsAre(0, IsEmpty()));
  fs::remove(server.home.path("bin/trawl.svr4"));
  EXPECT_THAT(client->search({}, "echo a"), FieldsAre(32, IsEmpty()));
}

TEST_F(Searches, ALongLineComesInPieces) {
  EXPECT_THAT(client->search({}, "echo " + std::string(1500, 'x')).lines,
              ElementsAre(std::string(1023, 'x'), std::string(477, 'x') + "\n"));
}

TEST_F(Searches, AreRefusedForTheWrongKeyOrCollection) {
  ++client->key;
  EXPECT_EQ(client->start_search({"bugs"}, ""), SearchStart::wrong_key);
  EXPECT_FALSE(has_files());
  --client->key;
  server.home.make_directory("data/private");
  EXPECT_EQ(client->start_search({"bugs", "private"}, ""), SearchStart::collection_not_allowed);
  fs::remove(server.home.path("data/bugs"));
  EXPECT_EQ(client->start_search({"bugs"}, ""), SearchStart::collection_missing);
  EXPECT_THAT(server.output(), HasSubstr("couldn't stat collection bugs\n"));

  client->call<Nothing>(OKVPROC_QUIT);
  EXPECT_TRUE(test::eventually([this] { return !has_files(); }));
}

TEST_F(Searches, AStoppedSearchReportsItsLinesSoFar) {
  EXPECT_EQ(client->call(OKVPROC_STOP_SEARCH), -1);
  start_hanging_search();
  EXPECT_EQ(client->call(OKVPROC_SEARCH_POLL), -1);
  EXPECT_EQ(client->call(OKVPROC_STOP_SEARCH), 0);
  EXPECT_THAT(client->results(), FieldsAre(15, ElementsAre("early\n")));
  EXPECT_EQ(client->call(OKVPROC_SEARCH_POLL), 0);
}

TEST_F(Searches, AReplacedSearchIsNeverReported) {
  start_hanging_search();
  EXPECT_THAT(client->search({"bugs"}, "echo 1; echo 2"), FieldsAre(0, ElementsAre("1\n", "2\n")));
  EXPECT_THAT(test::children_of(session), IsEmpty());
  EXPECT_THAT(server.log(), Not(HasSubstr("early")));
}

TEST_F(Searches, PlantedFilesAreNotFollowed) {
  const auto victim = server.home.write("victim", "precious");
  for (const auto* kind : {"cname", "query", "rslts"}) {
    fs::create_symlink(victim, session_file(kind));
  }
  const auto swap_results = "echo real; ln -sf " + victim + " " + session_file("rslts");
  EXPECT_THAT(client->search({"bugs"}, swap_results).lines, ElementsAre("real\n"));
  EXPECT_EQ(server.home.read("victim"), "precious");

  fs::create_directory(session_file("rslts"));
  EXPECT_THAT(client->search({"bugs"}, "echo a"), FieldsAre(32, IsEmpty()));
  fs::rename(session_file("rslts"), session_file("query"));
  EXPECT_EQ(client->start_search({"bugs"}, "echo a"), SearchStart::no_temporary_files);
  fs::remove(session_file("query"));
}

TEST_F(Searches, AnUnansweredCallBackIsSentOnceAndKeepsTheResults) {
  const auto silent = CallbackService::create();
  client->call(OKVPROC_START, okv_start{.callback_program = silent->program()});
  client->start_search({"bugs"}, "echo a");
  ASSERT_TRUE(test::eventually([this] { return client->call(OKVPROC_SEARCH_POLL) == 1; }));
  EXPECT_THAT(server.output(), HasSubstr("RPC: Timed out\n"));
  EXPECT_TRUE(silent->serve());
  EXPECT_FALSE(silent->serve());
}

}  // namespace
