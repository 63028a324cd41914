// averin-admin is killed at random moments while trawl searches beside it, or before trawl searches
// what it left.
//
// It is killed 25 times, or with AVERIN_FULL_SIZE set 100 and 200 times.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "gui/core/results.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "tests/support/server/test_client.h"
#include "tests/support/server/test_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ids = std::set<int>;

constexpr int document_count = 120;
constexpr int topic_count = 4;

/// A report keeps its topic through every revision, and no id is used twice.
int topic_of(int id) { return id % topic_count; }

/// A word of letters only.
std::string word(std::string stem, unsigned number) {
  for (const char digit : std::to_string(number)) stem += static_cast<char>('a' + digit - '0');
  return stem;
}

class KilledIndexing : public testing::Test {
 protected:
  KilledIndexing() { site.home.write("names", "bugs\n"); }

  void write_report(int id) {
    std::string text = word("topic", topic_of(id)) + ' ' + word("revision", revision);
    // The longer ones get position marks, which make a record take more slots.
    for (int n = random() % 10 == 0 ? 4000 : 200; n > 0; --n)
      text += word(n % 10 == 0 ? "\n" : " ", random() % 5000);
    const int date = (1971 + revision / 12) * 10000 + (1 + revision % 12) * 100 + 1;
    site.add_report("bugs", std::to_string(id), word("about", id), text, date);
    revisions[id] = revision;
  }

  int any_report() { return std::next(revisions.begin(), random() % revisions.size())->first; }

  void change_reports() {
    ++revision;
    for (int n = 0; n < 5; ++n) {
      const int gone = any_report();
      std::filesystem::remove(site.home.path("data/bugs/" + std::to_string(gone)));
      revisions.erase(gone);
      write_report(next_id++);
      write_report(any_report());
    }
  }

  /// Runs a job, and kills it after this time unless it has ended. True if it was killed.
  bool index_for(Clock::duration time, bool rebuild) const {
    platform::Command command{.arguments = {test::built("bin/averin-admin"), "index", "bugs"},
                              .output = platform::null_device,
                              .environment = {"AVERINHOME=" + site.home.path()}};
    if (rebuild) command.arguments.push_back("--rebuild");
    const pid_t job = platform::start_child(command).value();
    std::this_thread::sleep_for(time);
    ::kill(job, SIGKILL);
    const int status = platform::wait_for_child(job).value();
    EXPECT_TRUE(status == 0 || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
    return status != 0;
  }

  Clock::duration index_to_the_end() const {
    const auto start = Clock::now();
    site.admin({"index", "bugs"});
    return Clock::now() - start;
  }

  /// Whether the dictionary has the mark of an update in progress.
  bool dictionary_marked() const {
    constexpr std::size_t flags_byte = 4;
    constexpr char being_updated = 0x20;
    const std::string dictionary = site.home.read("orvex/bugs.dct");
    return dictionary.size() > flags_byte && (dictionary[flags_byte] & being_updated) != 0;
  }
  /// A job that finds no index rebuilds it anyway.
  bool dictionary_empty() const {
    constexpr std::size_t header_size = 8;
    return site.home.read("orvex/bugs.dct").size() <= header_size;
  }

  /// The exit status of a search, which may meet what a killed job left.
  int search_status(const std::string& term) const {
    const auto run = platform::run_command(
        {.arguments = {test::built("bin/trawl"), site.home.path("names"),
                       site.home.write("query", term), "1000"},
         .output = platform::null_device,
         .error = platform::null_device,
         .directory = site.home.path("orvex"),
         .environment = {"AVERINHOME=" + site.home.path(), "ORVEX=" + site.home.path("orvex")}});
    EXPECT_TRUE(run.exit_code()) << "trawl crashed: " << run.wait_status;
    return run.exit_code().value_or(-1);
  }

  /// A plain job to its end; what it said on standard error.
  std::string index_plainly() const {
    const auto said = platform::open_file(site.home.path("said"), O_WRONLY | O_CREAT | O_TRUNC);
    const auto run =
        platform::run_command({.arguments = {test::built("bin/averin-admin"), "index", "bugs"},
                               .output = platform::null_device,
                               .error = said.get(),
                               .environment = {"AVERINHOME=" + site.home.path()}});
    EXPECT_EQ(run.exit_code(), 0) << site.home.read("said");
    return site.home.read("said");
  }

  /// The next job is a first one.
  void drop_the_index() const {
    for (const char* extension : {"cat", "cix", "dct", "ref", "dup", "rup", "srt"})
      std::filesystem::remove(site.home.path("orvex/bugs." + std::string(extension)));
  }

  /// A search that meets a job may well fail, but only with a word of explanation.
  Ids search(const std::string& term, const std::string& query_file = "query") const {
    const auto run = platform::run_command(
        {.arguments = {test::built("bin/trawl"), site.home.path("names"),
                       site.home.write(query_file, term), "1000"},
         .error = platform::null_device,
         .directory = site.home.path("orvex"),
         .environment = {"AVERINHOME=" + site.home.path(), "ORVEX=" + site.home.path("orvex"),
                         "ASAN_OPTIONS=abort_on_error=1", "UBSAN_OPTIONS=abort_on_error=1"}},
        std::nullopt, platform::Output::captured);
    EXPECT_TRUE(run.exit_code()) << "trawl crashed: " << run.wait_status;
    Ids ids;
    for (const auto& hit : gui::parse_results(run.output)) {
      const int id = std::atoi(hit.docid.c_str());
      EXPECT_TRUE(id > 0 && hit.path == hit.docid && ids.insert(id).second) << run.output;
      // A record gets its synopsis when its text is read.
      EXPECT_THAT(hit.synopsis, testing::StartsWith(word("about", id)));
    }
    return ids;
  }

  void search_until_stopped(std::stop_token stop) {
    for (int topic = 0; !stop.stop_requested(); topic = (topic + 1) % topic_count) {
      for (const int id : search(word("topic", topic), "query-beside")) {
        EXPECT_EQ(topic_of(id), topic) << "a wrong document: " << id;
        ++hits_beside;
      }
    }
  }

  void expect_every_hit() const {
    std::map<std::string, Ids> expected;
    for (const auto& [id, written_in] : revisions) {
      expected[word("topic", topic_of(id))].insert(id);
      if (written_in + 3 > revision) expected[word("revision", written_in)].insert(id);
    }
    for (const auto& [term, ids] : expected) EXPECT_EQ(search(term), ids) << term;
  }

  test::TestServer site;
  std::mt19937 random{11};
  /// The revision in which each report was last written.
  std::map<int, int> revisions;
  int revision = 0;
  int next_id = 1;
  int hits_beside = 0;
};

TEST_F(KilledIndexing, NoSearchGoesWrongAndTheNextRunRestoresEveryHit) {
  const int kill_count = platform::environment("AVERIN_FULL_SIZE") ? 100 : 25;
  while (next_id <= document_count) write_report(next_id++);
  auto usual_time = index_to_the_end();
  std::jthread searches([this](std::stop_token stop) { search_until_stopped(stop); });

  for (int kills = 0; kills < kill_count && !HasFailure();) {
    change_reports();
    const auto moment = usual_time * static_cast<int>(random() % 1000) / 1000;
    kills += index_for(moment, /*rebuild=*/random() % 4 == 0);
    // Now and then it is the job after a killed one that is killed.
    if (random() % 4 == 0) continue;
    usual_time = (usual_time + index_to_the_end()) / 2;
    expect_every_hit();
  }
  searches = {};
  EXPECT_GT(hits_beside, 0);
  index_to_the_end();
  expect_every_hit();
  EXPECT_THAT(site.home.list("orvex"),
              Each(testing::MatchesRegex("orvex\\..*|bugs\\.(cat|cfg|cix|dct|log|ref)")));
}

TEST_F(KilledIndexing, AKillThatLeavesTheMarkIsToldAndTheNextJobFindsEveryDocumentOnce) {
  const int kill_count = platform::environment("AVERIN_FULL_SIZE") ? 200 : 25;
  enum class Kind { first, update, rebuild };
  constexpr std::array kinds{Kind::first, Kind::update, Kind::update, Kind::rebuild};
  while (next_id <= document_count) write_report(next_id++);
  auto usual_time = index_to_the_end();
  std::map<Kind, std::pair<int, int>> marks_of_kills;
  std::map<int, int> search_statuses_after_marks;
  std::map<int, int> statuses_through_the_server;
  site.start();
  test::TestClient client;
  client.log_in();

  for (int kills = 0; kills < kill_count && !HasFailure();) {
    const Kind kind = kinds[random() % kinds.size()];
    if (kind == Kind::first) drop_the_index();
    change_reports();
    const auto moment = usual_time * static_cast<int>(random() % 1000) / 1000;
    if (!index_for(moment, kind == Kind::rebuild)) continue;
    ++kills;
    const bool marked = dictionary_marked();
    const bool rebuilds_unasked = marked && !dictionary_empty();
    auto& [kills_of_kind, marks] = marks_of_kills[kind];
    ++kills_of_kind;
    marks += marked;
    const int status = search_status(word("topic", 0));
    if (marked) ++search_statuses_after_marks[status];
    // The server runs the same search on the same files, and may not call a failure a success.
    const auto results = client.search({"bugs"}, word("topic", 0), document_count);
    if (status != 0) {
      EXPECT_FALSE(results.status == 0 && results.lines.empty()) << "trawl exited " << status;
      ++statuses_through_the_server[results.status];
    }

    const auto start = Clock::now();
    const std::string said = index_plainly();
    usual_time = (usual_time + Clock::now() - start) / 2;
    EXPECT_EQ(said, rebuilds_unasked
                        ? "averin-admin: a job was stopped while it replaced the index of bugs, "
                          "so every document is indexed again\n"
                        : "");
    expect_every_hit();
  }
  const char* names[] = {"first jobs", "updates", "rebuilds"};
  for (const auto& [kind, counts] : marks_of_kills) {
    std::printf("%d of %d kills of %s left the mark\n", counts.second, counts.first,
                names[static_cast<int>(kind)]);
  }
  for (const auto& [status, count] : search_statuses_after_marks)
    std::printf("a search after a mark exited %d %d times\n", status, count);
  for (const auto& [status, count] : statuses_through_the_server)
    std::printf("a failed search had the status %d through the server %d times\n", status, count);
}

}  // namespace
