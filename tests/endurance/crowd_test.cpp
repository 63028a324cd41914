// Two hundred clients at once against the real server, some stalling and some sending garbage.
//
// They keep at it for two seconds, or with AVERIN_FULL_SIZE set for a minute.
#include <arpa/inet.h>
#include <gmock/gmock.h>

#include <latch>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "gui/core/results.h"
#include "platform/environment.h"
#include "platform/text.h"
#include "tests/support/server/test_client.h"
#include "tests/support/server/test_server.h"
#include "tests/support/server/wire.h"

namespace {

using namespace okv;
using platform::Bytes;
using platform::Descriptor;
using test::wire;
using Clock = std::chrono::steady_clock;
using Random = std::minstd_rand;

constexpr int honest_count = 140;
constexpr int stalling_count = 30;
constexpr int garbling_count = 30;
constexpr int report_count = 40;
constexpr int topic_count = 8;

std::string topic_of(unsigned report) {
  return std::string("topic") + static_cast<char>('a' + report % topic_count);
}

Bytes noise(Random& random, std::size_t size) {
  Bytes bytes(size);
  // Small numbers get further into a decoder.
  for (auto& byte : bytes) byte = random() % 3 == 0 ? random() : 0;
  return bytes;
}

Bytes call_record(int procedure, const Bytes& arguments = {}) {
  using test::last_fragment;
  constexpr std::size_t header_size = 40;
  Bytes record = wire({static_cast<int>(last_fragment | (header_size + arguments.size())), 1, 0, 2,
                       int{server_program}, int{server_version}, procedure, 0, 0, 0, 0});
  record.insert(record.end(), arguments.begin(), arguments.end());
  return record;
}

class Crowd : public testing::Test {
 protected:
  Crowd() {
    for (int report = 0; report < report_count; ++report) {
      server.add_report("bugs", std::to_string(report), "a fault",
                        topic_of(report) + std::string(report * 1000, '.'));
    }
    server.admin({"index", "bugs"});
    server.start({"-L"});
  }

  Descriptor connect() const {
    Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address{AF_INET, htons(server.port()), {htonl(INADDR_LOOPBACK)}};
    EXPECT_EQ(::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    return socket;
  }

  void search_and_fetch(test::TestClient& client, unsigned report) const {
    std::string lines;
    for (const auto& line : client.search({"bugs"}, topic_of(report)).lines) lines += line;
    std::multiset<int> found;
    for (const auto& hit : gui::parse_results(lines)) found.insert(std::stoi(hit.docid));
    std::multiset<int> expected;
    for (int each = report % topic_count; each < report_count; each += topic_count)
      expected.insert(each);
    EXPECT_EQ(found, expected);
    const std::string name = std::to_string(report);
    EXPECT_TRUE(client.fetch("bugs", name) == server.home.read("data/bugs/" + name)) << name;
  }

  /// A session ends with a farewell, without one, or in the middle of a search.
  void be_honest(Random& random) const {
    test::TestClient client;
    client.log_in();
    for (int n = 1 + random() % 3; n > 0; --n) search_and_fetch(client, random() % report_count);
    const auto ending = random() % 3;
    if (ending == 0) client.call<Nothing>(OKVPROC_QUIT);
    if (ending == 1) client.start_search({"bugs"}, "topic*");
  }

  /// Says nothing, stops in mid-call, or asks for more than it reads.
  Descriptor stall(int manner) const {
    Descriptor socket = connect();
    const Bytes call = call_record(OKVPROC_GET_DATASET);
    if (manner == 1)
      platform::write_fully(socket.get(), platform::ByteView(call).first(call.size() / 2));
    for (int n = manner == 2 ? 20000 : 0; n > 0; --n) {
      if (::send(socket.get(), call.data(), call.size(), MSG_DONTWAIT) != std::ssize(call)) break;
    }
    return socket;
  }

  /// Sends calls with noise for arguments, perhaps after a login, and then bare noise.
  void garble(Random& random) const {
    constexpr int procedure_count = 24;
    const Descriptor socket = connect();
    if (random() % 2 == 0)
      platform::write_fully(socket.get(),
                            call_record(OKVPROC_START, wire({"mallory", 0, "", 0, 1})));
    for (int n = random() % 20; n > 0; --n) {
      platform::write_fully(
          socket.get(), call_record(random() % procedure_count, noise(random, random() % 64 * 4)));
    }
    platform::write_fully(socket.get(), noise(random, random() % 2000));
    ::shutdown(socket.get(), SHUT_WR);
    platform::read_to_end(socket.get());
  }

  void run_clients(std::chrono::seconds time) const {
    std::vector<Descriptor> stalled;
    for (int n = 0; n < stalling_count; ++n) stalled.push_back(stall(n % 3));
    std::latch all_there(honest_count + garbling_count);
    std::vector<std::jthread> clients;
    for (int n = 0; n < honest_count + garbling_count; ++n) {
      clients.emplace_back([&, n] {
        Random random(n + 1);
        all_there.arrive_and_wait();
        const auto end = Clock::now() + time;
        do {
          EXPECT_NO_THROW(n < honest_count ? be_honest(random) : garble(random));
        } while (Clock::now() < end && !HasFailure());
      });
    }
  }

  /// The /proc directories of all that runs on this installation, whoever its parent is by now.
  std::vector<std::string> processes() const {
    const std::string mark = "AVERINHOME=" + server.home.path() + '\0';
    std::vector<std::string> found;
    const auto names = platform::names_in("/proc").value();
    for (const auto& name : names) {
      if (platform::read_file("/proc/" + name + "/environ").value_or("").find(mark) != mark.npos)
        found.push_back("/proc/" + name);
    }
    return found;
  }

  /// Sessions name their files after their process ids, and tell those in the log.
  std::vector<std::string> session_files() const {
    const std::string log = server.log();
    std::vector<std::string> files = platform::names_in("/tmp").value();
    std::erase_if(files, [&](const std::string& name) {
      return !name.starts_with("okv_") || log.find(name.substr(name.find('.')) + '|') == log.npos;
    });
    return files;
  }

  /// The ids of the sessions that logged in and did not say farewell. An id is the process's and
  /// the minute's, and can stand for more sessions than one when process numbers come round again;
  /// a session can log in more than once.
  std::set<std::string> sessions_without_adieu() const {
    std::map<std::string, std::pair<int, int>> logins_and_farewells;
    const std::string log = server.log();
    for (const auto line : platform::split(log, '\n')) {
      const auto fields = platform::split(line, '|');
      if (fields.size() < 2 || fields[1].empty()) continue;
      auto& [logins, farewells] = logins_and_farewells[std::string(fields[1])];
      if (fields[0] == "HELLO") ++logins;
      if (fields[0] == "ADIEU") ++farewells;
    }
    std::set<std::string> without;
    for (const auto& [id, counts] : logins_and_farewells) {
      if (counts.second < 1 || counts.second > counts.first) without.insert(id);
    }
    return without;
  }

  const test::ScratchDirectory temporary;
  const test::ScopedVariable temporary_directory{"ORVTEMP", temporary.path()};
  test::TestServer server;
};

TEST_F(Crowd, HonestClientsGetRightAnswersAndNothingIsLeft) {
  const std::string daemon = processes().at(0);
  const auto descriptors = [&] { return platform::names_in(daemon + "/fd").value(); };
  const auto descriptors_before = descriptors();
  const auto temporary_before = temporary.list();
  const auto engine_files_before = server.home.list("orvex");

  run_clients(std::chrono::seconds(platform::environment("AVERIN_FULL_SIZE") ? 60 : 2));

  test::eventually([&] {
    return processes().size() == 1 && server.sessions().empty() &&
           descriptors() == descriptors_before;
  });
  EXPECT_THAT(processes(), testing::ElementsAre(daemon));
  EXPECT_THAT(server.sessions(), testing::IsEmpty());
  EXPECT_EQ(descriptors(), descriptors_before);
  EXPECT_THAT(session_files(), testing::IsEmpty());
  EXPECT_THAT(sessions_without_adieu(), testing::IsEmpty());
  EXPECT_EQ(temporary.list(), temporary_before);
  EXPECT_EQ(server.home.list("orvex"), engine_files_before);
  EXPECT_THAT(server.output(),
              Not(testing::ContainsRegex("Sanitizer|runtime error|terminate called")));
}

}  // namespace
