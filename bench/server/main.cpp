// What the search server adds to a search, how it bears 200 clients at once, how fast hunks come,
// and how a crowd of silent connections delays a new client. Run
// build/default/bench/server/server_bench; it indexes a made-up collection of its own.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>

#include "platform/text.h"
#include "tests/support/server/test_client.h"
#include "tests/support/server/test_server.h"

namespace {

using test::TestClient;
using test::TestServer;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int document_count = 3000;
constexpr int words_per_document = 500;
constexpr int client_count = 200;
constexpr int searches_per_client = 5;
// An odd number, so that the median is a time that was really measured.
constexpr int rounds = 201;
constexpr int max_hits = 21;
constexpr int silent_count = 10000;

template <typename Work>
double time_of(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return Milliseconds(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, as sorting would upset the caller's list. The list must not be empty. With 201
// times the result is element 100, which has 100 on either side.
double median(std::vector<double> times) {
  std::ranges::sort(times);
  return times[times.size() / 2];
}

// The lower its number, the commoner a word.
std::string word(int number) {
  // Each decimal digit becomes a letter from a to j, so different numbers give different words:
  // 120 becomes wordbca.
  std::string letters = "word";
  for (const char digit : std::to_string(number)) letters += static_cast<char>(digit - '0' + 'a');
  return letters;
}

// As the search GUI writes a query of one word.
std::string query_for(int number) {
  return "\033[2:4$v\033[\"vokv.zrh\033[} \033[t \033[32:255s \033[t " + word(number) +
         "  \033[} \033[} ";
}

void make_collection(const TestServer& server) {
  // The generator keeps its default seed, so every run of the benchmark draws the same sequence
  // and indexes the same text.
  std::minstd_rand random;
  // Number 0 has a chance of 0.001 and each further one slightly less. Among the 1.5 million words
  // drawn, word 0 is expected about 1500 times and word 199 still about 1200 times, so the queries
  // of all 200 clients can be expected to find something.
  std::geometric_distribution<int> rank(0.001);
  for (int id = 0; id < document_count; ++id) {
    std::string text = platform::formatted("Document ID: %d\nSynopsis: report %d\n", id, id);
    // Counting from 1 puts the line break after every tenth word, which makes 50 lines of text for
    // each document.
    for (int i = 1; i <= words_per_document; ++i)
      text += word(rank(random)) + (i % 10 ? " " : "\n");
    server.home.write("data/bugs/" + std::to_string(id), text);
  }
  server.admin({"index", "bugs"});
}

// `trawl` alone, with its input files written beforehand.
class BareSearch {
 public:
  // The input files have fixed names, so a later object in the same home overwrites those of an
  // earlier one. Run each before making the next with another query.
  BareSearch(const test::ScratchDirectory& home, const std::string& query)
      : command_{.arguments = {home.path("bin/trawl.svr4"), home.write("names", "bugs\n"),
                               home.write("query", query), std::to_string(max_hits)},
                 .directory = home.path("orvex"),
                 .environment = {"AVERINHOME=" + home.path(), "ORVEX=" + home.path("orvex")}} {}

  std::string run() const {
    return platform::run_command(command_, std::nullopt, platform::Output::captured).output;
  }

 private:
  platform::Command command_;
};

// Joins the lines into one string, which can then be compared with the output of the bare program.
std::string served(TestClient& client, const std::string& query) {
  const auto lines = client.search({"bugs"}, query, max_hits).lines;
  return std::accumulate(lines.begin(), lines.end(), std::string());
}

void compare_with_bare_search(const TestServer& server) {
  const BareSearch bare(server.home, query_for(1));
  // Checked before timing, since two searches that find nothing would still give a plausible
  // ratio.
  if (bare.run().empty()) throw std::runtime_error("trawl finds nothing");
  TestClient client;
  // The login is done once, outside the timed work, so only the search itself is compared.
  client.log_in(TestClient::Waiting::for_callback);
  std::vector<double> alone;
  std::vector<double> through_server;
  for (int round = 0; round < rounds; ++round) {
    // Both kinds are timed in each round, so that a change in the machine's speed falls on both
    // alike.
    alone.push_back(time_of([&] { bare.run(); }));
    through_server.push_back(time_of([&] { served(client, query_for(1)); }));
  }
  std::printf("one search: %.2f ms through the server, %.2f ms bare: %.2f x (at most 1.5)\n",
              median(through_server), median(alone), median(through_server) / median(alone));
}

// Runs in a forked child. Exceptions must end here, or they would unwind into the child's copy of
// main, which holds the server object, instead of reaching _exit.
bool search_as_client(int number, const std::string& expected) {
  try {
    TestClient client;
    client.log_in(TestClient::Waiting::for_callback);
    for (int search = 0; search < searches_per_client; ++search) {
      if (served(client, query_for(number)) != expected) throw std::runtime_error("wrong results");
    }
    client.call<okv::Nothing>(okv::OKVPROC_QUIT);
    return true;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "client %d: %s\n", number, error.what());
    return false;
  }
}

bool serve_a_crowd(const TestServer& server) {
  // Every client starts when the write end closes.
  auto gate = platform::make_pipe().value();
  std::vector<pid_t> clients;
  for (int number = 0; number < client_count; ++number) {
    // Worked out by the parent before the fork, so that the bare searches are over before the
    // timed part begins.
    const auto expected = BareSearch(server.home, query_for(number)).run();
    clients.push_back(::fork());
    // The parent goes on to the next client; what follows in the loop is run by the child alone.
    if (clients.back() != 0) continue;
    // Each child must close its inherited copy of the write end. While one stays open, the read
    // below does not see the end of the pipe and the clients do not start.
    gate.write_end.close();
    platform::read_to_end(gate.read_end.get());
    ::_exit(search_as_client(number, expected) ? EXIT_SUCCESS : EXIT_FAILURE);
  }
  int right = 0;
  // The clock starts as the gate opens and stops when the last child has been reaped. Waiting in
  // order of creation does not matter, since the total is set by the slowest client.
  const double time = time_of([&] {
    gate.write_end.close();
    for (const pid_t client : clients) right += platform::wait_for_child(client) == 0 ? 1 : 0;
  });
  std::printf("%d clients at once, %d searches each: %d got their right results, in %.0f ms\n",
              client_count, searches_per_client, right, time);
  return right == client_count;
}

void time_hunks(const TestServer& server) {
  server.home.write("data/bugs/large", std::string(10 * okv::max_hunk, 'x'));
  for (const int link_speed : {0, 100}) {
    TestClient client;
    client.log_in(TestClient::Waiting::by_polling, link_speed);
    // Taken from the server's reply, so that the printed line shows the size used at this link
    // speed.
    const int size = client.open("bugs", "large").hunk_size;
    std::vector<double> hunks;
    std::vector<double> pings;
    for (int round = 0; round < rounds; ++round) {
      hunks.push_back(time_of([&] { client.call<okv::okv_doc_hunk>(okv::OKVPROC_GET_DOC_HUNK); }));
      // An empty call on the same connection follows each hunk as a yardstick: the ratio shows
      // what the hunk costs beyond a plain round trip.
      pings.push_back(time_of([&] { client.call<okv::Nothing>(NULLPROC); }));
    }
    std::printf("a hunk of %d bytes: %.2f ms, %.1f x an empty call (a delayed ACK takes 40 ms)\n",
                size, median(hunks), median(hunks) / median(pings));
  }
}

std::vector<platform::Descriptor> connect_silent_crowd(const TestServer& server) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  // The soft limit is raised to the hard one because each of the 10000 connections needs a
  // descriptor. If that is still too few, socket fails, then connect does, and the benchmark ends
  // with an exception.
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  const sockaddr_in address{AF_INET, htons(server.port()), {htonl(INADDR_LOOPBACK)}};
  std::vector<platform::Descriptor> crowd;
  for (int i = 0; i < silent_count; ++i) {
    crowd.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(crowd.back().get(), reinterpret_cast<const sockaddr*>(&address),
                  sizeof address) != 0) {
      throw std::runtime_error("a silent connection failed");
    }
  }
  // The descriptors own the connections, so the crowd lasts for as long as the caller keeps the
  // list.
  return crowd;
}

// As the search GUI begins: it connects, and asks for the server's attributes.
void time_first_calls(const TestServer& server) {
  // A new client is made each time, so setting up the connection counts as part of the call.
  const auto first_call = [] {
    TestClient client;
    client.call(okv::OKVPROC_ATTR);
  };
  std::vector<double> alone;
  std::vector<double> beside_crowd;
  for (int round = 0; round < rounds; ++round) alone.push_back(time_of(first_call));
  // Not used again by name, but it must live through the next loop to keep the connections open.
  // They close when this function returns, so the children forked later do not inherit them.
  const auto crowd = connect_silent_crowd(server);
  for (int round = 0; round < rounds; ++round) beside_crowd.push_back(time_of(first_call));
  std::printf("a first call: %.2f ms alone, %.2f ms beside %d silent connections (at most 50)\n",
              median(alone), median(beside_crowd), silent_count);
}

}  // namespace

// The collection is indexed before the server starts. Only the crowd's results decide the exit
// status; the limits in the other lines are printed for the reader. The try around the whole body
// also catches a failure to construct the server.
int main() try {
  TestServer server;
  make_collection(server);
  server.start();
  compare_with_bare_search(server);
  time_hunks(server);
  time_first_calls(server);
  return serve_a_crowd(server) ? EXIT_SUCCESS : EXIT_FAILURE;
} catch (const std::exception& error) {
  std::fprintf(stderr, "server_bench: %s\n", error.what());
  return EXIT_FAILURE;
}
