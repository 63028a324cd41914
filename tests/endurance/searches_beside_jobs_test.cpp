// Four trawl processes search without pause while twelve index jobs delete and add documents.
//
// 5000 searches in all, and 800 under the sanitizers, whose programs start slowly.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "gui/core/results.h"
#include "platform/files.h"
#include "tests/support/server/test_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Ids = std::set<int>;

#if defined(__SANITIZE_ADDRESS__)
constexpr int search_count = 800;
#else
constexpr int search_count = 5000;
#endif
constexpr int searcher_count = 4;
constexpr int job_count = 12;
constexpr int document_count = 300;
// Odd jobs delete this many reports and even jobs add as many, so the collection swings between
// 300 and 260: job 1 leaves 260, job 2 brings it back to 300.
constexpr int changed_per_job = 40;
constexpr int topic_count = 4;

/// A word of letters only.
std::string word(std::string stem, unsigned number) {
  // Each digit becomes a letter, 0 to a and 9 to j, so word("topic", 12) is "topicbc".
  for (const char digit : std::to_string(number)) stem += static_cast<char>('a' + digit - '0');
  return stem;
}

int topic_of(int id) { return id % topic_count; }

// Both times come from the steady clock that also stamps the jobs, so a search and a job can be
// put in order.
struct Search {
  int topic = 0;
  Clock::time_point start;
  Clock::time_point end;
  std::optional<int> status;
  std::string output;
  std::string errors;
};

struct Job {
  Clock::time_point start;
  Clock::time_point end;
};

// The searcher threads share started, and append to searches under guard. The test's own thread
// alone changes the reports, jobs, contents, next_id and random, which therefore need no lock. It
// reads searches after the threads have been joined.
class SearchesBesideJobs : public testing::Test {
 protected:
  SearchesBesideJobs() {
    while (next_id <= document_count) add_report();
    site.admin({"index", "bugs"});
    contents.push_back(on_disk());
  }

  void add_report() {
    // Ids rise and are not used again after a deletion, so an id stands for one document
    // throughout the test.
    const int id = next_id++;
    std::string text = word("topic", topic_of(id));
    // Enough words to give the dictionary many blocks, and a swap something to do.
    for (int n = 0; n < 150; ++n) text += word(" filler", random() % 3000);
    site.add_report("bugs", std::to_string(id), word("about", id), text);
  }

  Ids on_disk() const {
    Ids ids;
    for (const auto& name : site.home.list("data/bugs")) ids.insert(std::stoi(name));
    return ids;
  }

  void change_reports(int job) {
    if (job % 2 == 0) {
      for (int n = 0; n < changed_per_job; ++n) add_report();
      return;
    }
    std::vector<int> gone;
    // Sampling takes no id twice, and would take them all if fewer than 40 were left.
    std::ranges::sample(on_disk(), std::back_inserter(gone), changed_per_job, random);
    for (const int id : gone)
      std::filesystem::remove(site.home.path("data/bugs/" + std::to_string(id)));
  }

  void search_until_done(int searcher) {
    const std::string own = std::to_string(searcher);
    const auto names = site.home.write("names-" + own, "bugs\n");
    // The increment claims a search before it is run, so the threads share out exactly
    // search_count of them. Each thread's last, failed claim also counts: 5000 searches leave
    // started at 5004.
    for (int topic = searcher % topic_count; started++ < search_count;
         topic = (topic + 1) % topic_count) {
      // The clock is read before trawl is launched and again after it has ended, so the interval
      // encloses whatever the process read.
      Search search{.topic = topic, .start = Clock::now()};
      const auto errors = platform::create_afresh(site.home.path("errors-" + own));
      const auto run = platform::run_command(
          {.arguments = {test::built("bin/trawl"), names,
                         site.home.write("query-" + own, word("topic", topic)), "1000"},
           .error = errors.get(),
           .directory = site.home.path("orvex"),
           .environment = {"AVERINHOME=" + site.home.path(), "ORVEX=" + site.home.path("orvex"),
                           "ASAN_OPTIONS=abort_on_error=1", "UBSAN_OPTIONS=abort_on_error=1"}},
          std::nullopt, platform::Output::captured);
      search.end = Clock::now();
      search.status = run.exit_code();
      search.output = run.output;
      search.errors = site.home.read("errors-" + own);
      const std::scoped_lock lock(guard);
      searches.push_back(std::move(search));
    }
  }

  /// The collection's contents that a search could have seen: all from the last job that had
  /// ended before it began to the last one that had begun before it ended.
  std::pair<Ids, Ids> possible_for(const Search& search) const {
    // Job i leads from contents[i] to contents[i + 1], so counting jobs gives an index into
    // contents. With jobs at 1-3, 6-8 and 12-14, a search from 5 to 9 has first = 1 and last = 2,
    // and may have seen contents[1] or contents[2].
    std::size_t first = 0;
    std::size_t last = 0;
    for (const Job& job : jobs) {
      first += job.end <= search.start;
      last += job.start < search.end;
    }
    // The union over those states is what may be found, and the intersection is what must be
    // found.
    Ids some = contents[first];
    Ids every = contents[first];
    for (std::size_t state = first + 1; state <= last; ++state) {
      some.insert(contents[state].begin(), contents[state].end());
      std::erase_if(every, [&](int id) { return !contents[state].contains(id); });
    }
    std::erase_if(some, [&](int id) { return topic_of(id) != search.topic; });
    std::erase_if(every, [&](int id) { return topic_of(id) != search.topic; });
    return {some, every};
  }

  void expect_sound(const Search& search) const {
    // A failed ASSERT leaves this function but not the test, which is why the loop that calls it
    // looks at HasFailure.
    ASSERT_EQ(search.status, 0) << search.errors << search.output;
    const auto [some, every] = possible_for(search);
    Ids found;
    for (const auto& hit : gui::parse_results(search.output)) {
      const int id = std::atoi(hit.docid.c_str());
      EXPECT_TRUE(some.contains(id)) << "a document that is not there: " << id;
      EXPECT_EQ(hit.synopsis, word("about", id));
      found.insert(id);
    }
    // A document that the jobs left alone is found whatever they do.
    EXPECT_TRUE(std::ranges::includes(found, every)) << search.output;
  }

  const test::TestServer site;
  std::mt19937 random{5};
  int next_id = 1;

  std::atomic<int> started = 0;
  std::mutex guard;
  std::vector<Search> searches;
  std::vector<Job> jobs;
  /// Before the first job, and after each.
  std::vector<Ids> contents;
};

TEST_F(SearchesBesideJobs, EverySearchEndsWellAndListsOnlyDocumentsThatAreThere) {
  {
    // Leaving this block joins the threads, so all results are in before they are read below.
    std::vector<std::jthread> searchers;
    for (int searcher = 0; searcher < searcher_count; ++searcher)
      searchers.emplace_back([this, searcher] { search_until_done(searcher); });
    // The jobs are spread over the searches, and each has all four beside it.
    for (int job = 1; job <= job_count; ++job) {
      while (started < search_count * job / (job_count + 1)) std::this_thread::sleep_for(1ms);
      // The wait above spaces the jobs evenly: of 5000 searches, job 1 waits for 384 to have
      // started and job 12 for 4615.
      change_reports(job);
      Job& done = jobs.emplace_back(Job{.start = Clock::now()});
      site.admin({"index", "bugs"});
      done.end = Clock::now();
      contents.push_back(on_disk());
    }
  }
  ASSERT_EQ(searches.size(), std::size_t{search_count});
  int beside_jobs = 0;
  for (const Search& search : searches) {
    expect_sound(search);
    const auto [some, every] = possible_for(search);
    // The two sets differ when a job that overlapped the search changed documents of its topic.
    beside_jobs += some != every;
    if (HasFailure()) break;
  }
  // Without enough such searches the run would show nothing about searching during a job.
  EXPECT_GT(beside_jobs, job_count);
}

}  // namespace
