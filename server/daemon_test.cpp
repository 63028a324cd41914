// The daemon and its sessions as the network sees them, spoken to without our XDR routines.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <numeric>
#include <thread>

#include "platform/environment.h"
#include "tests/support/server/test_client.h"
#include "tests/support/server/test_server.h"
#include "tests/support/server/wire.h"
#include "tests/support/terminal.h"

namespace {

using namespace okv;
using platform::Bytes;
using test::last_fragment;
using test::wire;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr int success = 0;
constexpr int no_such_procedure = 3;
constexpr int garbage_arguments = 4;

std::string port_mapper_lists() {
  return platform::run_command({.arguments = {"/usr/sbin/rpcinfo", "-p"}}, std::nullopt,
                               platform::Output::captured)
      .output;
}

bool has_session_files(pid_t session) {
  return std::ranges::any_of(std::array{"cname", "query", "rslts"}, [session](auto kind) {
    return std::filesystem::exists("/tmp/okv_" + std::string(kind) + "." + std::to_string(session));
  });
}

// By the server, which has gone or dropped the connection.
bool closed(const platform::Descriptor& connection) {
  char byte = 0;
  const auto received = ::recv(connection.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return received == 0 || (received < 0 && errno != EAGAIN);
}

Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

class RawPeer {
 public:
  explicit RawPeer(int port, const char* own_address = "127.0.0.1") {
    sockaddr_in address{.sin_family = AF_INET, .sin_addr = {::inet_addr(own_address)}};
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    EXPECT_EQ(::bind(socket_.get(), generic, sizeof address), 0);
    address = {AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}};
    EXPECT_EQ(::connect(socket_.get(), generic, sizeof address), 0);
  }

  void send_bytes(const Bytes& bytes) { platform::write_fully(socket_.get(), bytes); }

  /// A call's record, in fragments of the sizes given and one of the rest. The credential and the
  /// verifier are both `authentication`.
  static Bytes record(int procedure, const Bytes& arguments = {},
                      std::vector<std::size_t> fragments = {},
                      const Bytes& authentication = wire({0, 0})) {
    const auto call =
        wire({call_id, 0, 2, 100218, 2, procedure}) + authentication + authentication + arguments;
    fragments.push_back(call.size() - std::accumulate(fragments.begin(), fragments.end(), 0UL));
    Bytes bytes;
    auto rest = call.begin();
    for (std::size_t i = 0; i < fragments.size(); ++i) {
      const auto mark = (i + 1 == fragments.size() ? last_fragment : 0) | fragments[i];
      const auto end = rest + static_cast<std::ptrdiff_t>(fragments[i]);
      bytes = bytes + wire({static_cast<int>(mark)}) + Bytes(rest, end);
      rest = end;
    }
    return bytes;
  }
  static Bytes log_in_record(std::vector<std::size_t> fragments = {}, int link_speed = 0) {
    return record(1, wire({"raw", 0, "", link_speed, 1}), std::move(fragments));
  }

  void send(int procedure, const Bytes& arguments = {}) {
    send_bytes(record(procedure, arguments));
  }

  /// The reply from its accept status on.
  Bytes reply() {
    const auto size = platform::load_number(receive(4)) & ~last_fragment;
    const auto head = wire({call_id, 1, 0, 0, 0});
    EXPECT_EQ(receive(head.size()), head);
    return receive(std::max(size, head.size()) - head.size());
  }
  Bytes call(int procedure, const Bytes& arguments = {}) {
    send(procedure, arguments);
    return reply();
  }

  int log_in(int link_speed = 0) {
    send_bytes(log_in_record({}, link_speed));
    return key_in_reply();
  }
  int key_in_reply() {
    return static_cast<int>(platform::load_number(platform::ByteView(reply()).last(4)));
  }

  bool closed() const { return ::closed(socket_); }

  /// A reply's record without its marks, from its accept status on; nothing when the connection
  /// ends first. A mark that claims more than any fragment of the server's fails the test.
  std::optional<Bytes> whole_reply() {
    constexpr std::size_t largest_fragment = 3996;
    Bytes record;
    for (bool last = false; !last;) {
      Bytes mark(4);
      if (platform::read_fully(socket_.get(), mark) != mark.size()) return std::nullopt;
      const auto claim = platform::load_number(mark);
      last = (claim & last_fragment) != 0;
      Bytes fragment(std::min<std::size_t>(claim & ~last_fragment, largest_fragment + 1));
      EXPECT_LE(fragment.size(), largest_fragment) << "a mark claims " << claim;
      if (fragment.size() > largest_fragment) return std::nullopt;
      if (platform::read_fully(socket_.get(), fragment) != fragment.size()) return std::nullopt;
      record = record + fragment;
    }
    const auto head = wire({call_id, 1, 0, 0, 0});
    EXPECT_TRUE(std::equal(head.begin(), head.end(), record.begin()));
    return Bytes(record.begin() + static_cast<std::ptrdiff_t>(head.size()), record.end());
  }

  /// Sends the marks of empty fragments, none of them the last, as fast as the server takes them,
  /// until it closes the connection or `limit` has passed. Gives the moment that it closed.
  std::optional<std::chrono::steady_clock::time_point> flood(std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const Bytes marks(65536, 0);
    for (const auto end = Clock::now() + limit; Clock::now() < end;) {
      if (::send(socket_.get(), marks.data(), marks.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) {
        continue;
      }
      if (errno != EAGAIN && errno != EINTR) return Clock::now();
      pollfd room{socket_.get(), POLLOUT, 0};
      ::poll(&room, 1, 10);
    }
    return std::nullopt;
  }

  /// The bytes that have arrived and are not read yet.
  int unread() const {
    int count = 0;
    EXPECT_EQ(::ioctl(socket_.get(), FIONREAD, &count), 0);
    return count;
  }

 private:
  static constexpr int call_id = 77;

  Bytes receive(std::size_t size) {
    Bytes bytes(size);
    EXPECT_EQ(platform::read_fully(socket_.get(), bytes), size);
    return bytes;
  }

  platform::Descriptor socket_{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
};

// Enough descriptors for `count` connections. A machine with a low hard limit still runs the test
// where the test may raise it (as root).
bool allow_descriptors(rlim_t count) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  const rlimit raised{std::max(limit.rlim_max, count), std::max(limit.rlim_max, count)};
  if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= count;
}

class Daemon : public testing::Test {
 protected:
  bool sessions_end() {
    return test::eventually([this] { return server.sessions().empty(); });
  }

  test::TestServer server;
};

TEST_F(Daemon, RefusesBadOptionsAndAnIncompleteInstallation) {
  const auto run = [this](const char* option) {
    return platform::run_command({.arguments = {test::built("bin/rpc.averind"), option},
                                  .directory = server.home.path(),
                                  .environment = {"AVERINHOME=data"}},
                                 std::nullopt, platform::Output::captured);
  };
  EXPECT_EQ(run("-x").exit_code(), 2);
  const auto usage = platform::run_command(
      {.arguments = {"sh", "-c", "exec \"$0\" -x 2>&1", test::built("bin/rpc.averind")}},
      std::nullopt, platform::Output::captured);
  EXPECT_EQ(usage.output, "Usage: " + test::built("bin/rpc.averind") + " [-l] [-a] [-L] [-d]\n");
  const auto incomplete = run("-d");
  const auto home = server.home.path("data");
  EXPECT_EQ(incomplete.exit_code(), 1);
  EXPECT_EQ(incomplete.output, "Couldn't verify installation, aborting!\n\tAVERINHOME: " + home +
                                   "\n\tFullmapfile: " + home + "/text/fullmapfile" +
                                   "\n\tSearch program: " + home + "/bin/trawl.svr4\n");
}

// Started by hand, it says why it stops on the terminal, once, as well as in the system log.
TEST_F(Daemon, SaysItsFailuresAtATerminal) {
  const auto home = server.home.path("data");
  const std::string failure = "Couldn't verify installation, aborting!\n\tAVERINHOME: " + home +
                              "\n\tFullmapfile: " + home + "/text/fullmapfile" +
                              "\n\tSearch program: " + home + "/bin/trawl.svr4\n";
  for (const char* option : {"-l", "-d"}) {
    test::Terminal terminal;
    const auto daemon =
        platform::start_child({.arguments = {test::built("bin/rpc.averind"), option},
                               .output = terminal.program_side(),
                               .error = terminal.program_side(),
                               .directory = server.home.path(),
                               .environment = {"AVERINHOME=data"}});
    ASSERT_TRUE(daemon);
    const auto status = platform::wait_for_child(*daemon);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << option;
    EXPECT_TRUE(terminal.shows_only(failure)) << option << ": " << terminal.screen();
  }
}

TEST_F(Daemon, SpeaksTheProtocolToStrangers) {
  server.home.write("text/fullmapfile", "A:x:c1:document id:110:\nA:y:c2:l:2\nB:z:c1:l:3\n");
  server.home.write("text/KVGreeting", "Hello");
  server.start({"-L"});
  for (int round = 0; round < 2; ++round) {
    const auto ping = platform::run_command(
        {.arguments = {"/usr/sbin/rpcinfo", "-T", "tcp", "127.0.0.1", "100218", "2"}}, std::nullopt,
        platform::Output::captured);
    EXPECT_THAT(ping.output, HasSubstr("ready and waiting"));
  }

  RawPeer peer(server.port());
  const auto datasets = wire({success, 1, 2, 2, "A", "x", "c1", "document id", 110, "y", "c2", "l",
                              2, 1, "B", "z", "c1", "l", 3});
  EXPECT_EQ(peer.call(11), datasets);
  EXPECT_EQ(peer.call(11), datasets);
  EXPECT_EQ(peer.call(20), wire({success, 8 + 16}));
  EXPECT_EQ(peer.call(21), wire({success, 6, "Hello"}));
  EXPECT_EQ(peer.call(22), wire({success, 4, "c++", "C++", "QDS+", "qds+"}));
  EXPECT_EQ(peer.call(12), wire({success, -1, 0, 0}));
}

TEST_F(Daemon, BadCallsGetTheirErrorAndTheSessionGoesOn) {
  server.start({"-d"});
  RawPeer peer(server.port());
  for (const int procedure : {3, 8, 19, 23, -1}) {
    EXPECT_EQ(peer.call(procedure), wire({no_such_procedure})) << procedure;
  }
  const std::pair<int, Bytes> garbage[] = {{1, {}},
                                           {1, wire({"ann", 0, "", 0})},
                                           {4, wire({0, 21, 145})},
                                           {4, wire({0, 21, -1})},
                                           {4, wire({0, 21, 1, 0x7FFFFFFF})},
                                           {4, wire({0, 21, 0, std::string((1 << 20) + 1, 'q')})},
                                           {7, wire({0, std::string(64, 'c'), "name"})}};
  for (const auto& [procedure, arguments] : garbage) {
    EXPECT_EQ(peer.call(procedure, arguments), wire({garbage_arguments})) << procedure;
  }
  EXPECT_EQ(peer.call(0), wire({success}));
  EXPECT_THAT(server.output(), HasSubstr("Start Search - couldn't get args\n"));
}

TEST_F(Daemon, StalledPeersDelayNobody) {
  server.start();
  const RawPeer mute(server.port());
  // Bytes sent, and the size of a first fragment if the call comes in two.
  const std::pair<std::size_t, std::size_t> stalls[] = {{1, 0}, {24, 20}, {30, 20}, {67, 0}};
  for (const auto& [sent, first_fragment] : stalls) {
    RawPeer stalled(server.port());
    const auto call = RawPeer::log_in_record(first_fragment != 0 ? std::vector{first_fragment}
                                                                 : std::vector<std::size_t>{});
    stalled.send_bytes(Bytes(call.begin(), call.begin() + static_cast<std::ptrdiff_t>(sent)));

    const int first_key = RawPeer(server.port()).log_in();
    EXPECT_EQ(RawPeer(server.port()).log_in(), first_key + 1);
    // A session starts only once its first call is whole.
    EXPECT_TRUE(sessions_end()) << sent;
    stalled.send_bytes(Bytes(call.begin() + static_cast<std::ptrdiff_t>(sent), call.end()));
    EXPECT_EQ(stalled.key_in_reply(), first_key + 2) << sent;
  }
  EXPECT_TRUE(sessions_end());
}

TEST_F(Daemon, ACrowdOfSilentConnectionsDelaysNobodyAndIsLetGo) {
  constexpr rlim_t crowd_size = 10000;
  if (!allow_descriptors(crowd_size + 100)) GTEST_SKIP() << "a crowd needs more descriptors";
  server.start({}, {}, {"AVERINTIMEOUT=5"});
  std::vector<platform::Descriptor> crowd;
  const sockaddr_in address{AF_INET, htons(server.port()), {htonl(INADDR_LOOPBACK)}};
  for (rlim_t i = 0; i < crowd_size; ++i) {
    crowd.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(
        ::connect(crowd.back().get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
        0)
        << i;
  }
  const auto call = RawPeer::log_in_record();
  platform::write_fully(crowd.front().get(), Bytes(call.begin(), call.begin() + 30));

  // Served while the crowd still waits for its deadline, and so not after it; how fast is the
  // bench's to tell.
  RawPeer client(server.port());
  EXPECT_EQ(client.call(20), wire({success, 16}));
  EXPECT_FALSE(closed(crowd.back()));

  EXPECT_TRUE(test::eventually([&] { return std::ranges::all_of(crowd, closed); }));
  EXPECT_EQ(client.call(20), wire({success, 16}));
}

TEST_F(Daemon, ARecordLargerThanAnyCallIsRefusedAtOnce) {
  using namespace std::chrono_literals;
  server.start();
  // A procedure 0 that would be answered, in a record that is never to end.
  constexpr std::size_t sent = 8188;
  const auto null_call = RawPeer::record(0);
  auto claim = wire({0x7FFFFFFF}) + Bytes(null_call.begin() + 4, null_call.end());
  claim.resize(4 + sent);
  RawPeer first(server.port());
  first.send_bytes(claim);
  RawPeer later(server.port());
  EXPECT_EQ(later.call(0), wire({success}));
  later.send_bytes(claim);
  EXPECT_TRUE(test::eventually([&] { return first.closed() && later.closed(); }, 3s));
  EXPECT_TRUE(sessions_end());
}

// The memory that a process holds, from the line "VmRSS:   1234 kB" of its status.
std::size_t resident_kilobytes(pid_t process) {
  const auto status = platform::read_file("/proc/" + std::to_string(process) + "/status");
  const auto line = status ? status->find("VmRSS:") : std::string::npos;
  return line == std::string::npos ? 0 : std::stoul(status->substr(line + 6));
}

// A first call that fills the daemon's window is gathered by a session of its own, and only so many
// of those start at once: the others wait in the daemon, and have their turn as calls come whole.
// A window of marks alone is no call at all.
TEST_F(Daemon, FirstCallsBeyondTheWindowHoldABoundedNumberOfSessions) {
  using Clock = std::chrono::steady_clock;
  constexpr std::size_t most_gathering = 32;
  constexpr std::size_t window = 8192;
  constexpr std::size_t call_size = 1 << 20;
  constexpr std::size_t call_head = 40;
  constexpr std::size_t sent_first = 4 + 9000;
  const std::size_t crowd_size = platform::environment("AVERIN_FULL_SIZE") ? 2000 : 300;
  if (!allow_descriptors(crowd_size + 100)) GTEST_SKIP() << "a crowd needs more descriptors";
  // Longer than the test takes, so that no session or connection ends of its own.
  server.start({}, {}, {"AVERINTIMEOUT=300"});

  RawPeer marks_alone(server.port());
  marks_alone.send_bytes(Bytes(window, 0));
  EXPECT_TRUE(test::eventually([&] { return marks_alone.closed(); }));
  EXPECT_THAT(server.sessions(), IsEmpty());

  const auto call = RawPeer::record(NULLPROC, Bytes(call_size - call_head, 'x'));
  const Bytes first(call.begin(), call.begin() + sent_first);
  const Bytes rest(call.begin() + sent_first, call.end());
  std::vector<RawPeer> crowd;
  crowd.reserve(crowd_size);
  for (std::size_t i = 0; i < crowd_size; ++i) crowd.emplace_back(server.port()).send_bytes(first);
  ASSERT_TRUE(test::eventually([this] { return server.sessions().size() == most_gathering; }));

  // The daemon has looked at every connection that came before this one once it is served.
  const auto start = Clock::now();
  EXPECT_EQ(RawPeer(server.port()).call(OKVPROC_ATTR), wire({success, 16}));
  const std::chrono::duration<double, std::milli> served = Clock::now() - start;
  const auto sessions = server.sessions();
  EXPECT_LE(sessions.size(), most_gathering + 1);
  EXPECT_FALSE(std::ranges::any_of(crowd, &RawPeer::closed));
  const std::size_t daemon_memory = resident_kilobytes(server.daemon());
  std::size_t memory = daemon_memory;
  for (const pid_t session : sessions) memory += resident_kilobytes(session);
  std::printf(
      "%zu unfinished first calls: %zu sessions, %zu kB in the daemon and %zu kB in all; "
      "an honest call served in %.1f ms\n",
      crowd_size, sessions.size(), daemon_memory, memory, served.count());
  constexpr std::size_t most_daemon_memory = 64 << 10;
  EXPECT_LT(daemon_memory, most_daemon_memory);

  std::vector<std::future<Bytes>> replies;
  for (auto& peer : crowd) {
    replies.push_back(std::async(std::launch::async, [&] {
      peer.send_bytes(rest);
      return peer.reply();
    }));
  }
  for (auto& reply : replies) EXPECT_EQ(reply.get(), wire({success}));
}

TEST_F(Daemon, TheLargestCallOfAllIsServed) {
  server.start();
  Bytes search = wire({0, 21, static_cast<int>(max_collections)});
  for (std::size_t i = 0; i < max_collections; ++i) {
    search = search + wire({std::string(max_searched_name, 'n')});
  }
  search = search + wire({std::string(max_query, 'q')});
  const auto call = RawPeer::record(OKVPROC_SEARCH, search, {},
                                    wire({AUTH_NONE, std::string(MAX_AUTH_BYTES, 'a')}));
  constexpr std::size_t mark_size = 4;
  EXPECT_EQ(call.size(), largest_call + mark_size);
  RawPeer peer(server.port());
  peer.send_bytes(call);
  EXPECT_EQ(peer.reply(), wire({success, static_cast<int>(SearchStart::wrong_key)}));
}

// A session gives up a call that takes longer than AVERINTIMEOUT to come, and it ends on SIGTERM
// while a call is coming, however slowly.
TEST_F(Daemon, ACallThatComesSlowlyHoldsUpNothing) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  constexpr auto patience = 2s;
  constexpr auto pause = 100ms;
  server.start({"-L"}, {}, {"AVERINTIMEOUT=2"});
  const auto call = RawPeer::log_in_record();
  // Sends a byte at a time until the server closes the connection; gives how long that took.
  const auto drip_until_closed = [&](RawPeer& peer, const std::function<void()>& meanwhile) {
    const auto start = Clock::now();
    for (const auto byte : call) {
      if (peer.closed()) return std::optional(Clock::now() - start);
      peer.send_bytes({byte});
      meanwhile();
      std::this_thread::sleep_for(pause);
    }
    return std::optional<Clock::duration>();
  };

  RawPeer slow(server.port());
  EXPECT_EQ(slow.call(0), wire({success}));
  const auto given_up = drip_until_closed(slow, [this] {
    EXPECT_EQ(RawPeer(server.port()).call(20), wire({success, 8 + 16}));
  });
  ASSERT_TRUE(given_up);
  EXPECT_GT(*given_up, patience - 2 * pause);
  EXPECT_LT(*given_up, patience + 1s);
  ASSERT_TRUE(sessions_end());

  RawPeer held(server.port());
  EXPECT_EQ(held.call(0), wire({success}));
  const pid_t session = server.sessions().at(0);
  int sent = 0;
  const auto ended = drip_until_closed(held, [&] {
    if (++sent == 3) ::kill(session, SIGTERM);
  });
  ASSERT_TRUE(ended);
  EXPECT_LT(*ended, patience - 2 * pause);
  EXPECT_THAT(server.log(), HasSubstr("ADIEU"));
}

// Each four zeros are the mark of an empty fragment that is not the last. However fast they come
// after a first call, a session sees its deadline and its signals.
TEST_F(Daemon, EmptyFragmentsAsFastAsTheyComeHoldUpNothing) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  constexpr auto patience = 2s;
  server.start({"-L"}, {}, {"AVERINTIMEOUT=2"});
  RawPeer given_up(server.port());
  EXPECT_EQ(given_up.call(0), wire({success}));
  const auto flood_began = Clock::now();
  auto flooding = std::async(std::launch::async, [&] { return given_up.flood(3 * patience); });
  for (int honest = 0; honest < 4; ++honest) {
    EXPECT_EQ(RawPeer(server.port()).call(20), wire({success, 8 + 16}));
    std::this_thread::sleep_for(patience / 4);
  }
  const auto closed = flooding.get();
  ASSERT_TRUE(closed);
  EXPECT_LT(*closed - flood_began, patience + 1s);
  ASSERT_TRUE(sessions_end());

  RawPeer terminated(server.port());
  EXPECT_EQ(terminated.call(0), wire({success}));
  flooding = std::async(std::launch::async, [&] { return terminated.flood(3 * patience); });
  ASSERT_TRUE(test::eventually([this] { return !server.sessions().empty(); }));
  const auto signalled = Clock::now();
  ::kill(server.sessions().at(0), SIGTERM);
  const auto ended = flooding.get();
  ASSERT_TRUE(ended);
  EXPECT_LT(*ended - signalled, 1s);
  EXPECT_THAT(server.log(), HasSubstr("ADIEU"));
}

// A client asks for all the hunks of a large document at once, and reads none of them for a
// while: what it reads after is whole replies, and then perhaps the end of the connection. The
// pause is a second; with AVERIN_FULL_SIZE set, pauses beyond the session's patience for a client
// that does not read are taken side by side.
TEST_F(Daemon, AClientThatStopsReadingGetsWholeRepliesOrNone) {
  using namespace std::chrono_literals;
  constexpr int hunks = 82;
  constexpr std::size_t hunk_size = max_hunk;
  constexpr std::size_t length = 8 << 20;
  constexpr int link_speed = 10;
  const std::vector<std::chrono::seconds> pauses = platform::environment("AVERIN_FULL_SIZE")
                                                       ? std::vector{20s, 130s, 200s, 300s}
                                                       : std::vector{1s};
  std::string text(length, ' ');
  for (std::size_t at = 0; at < length; ++at) text[at] = static_cast<char>('a' + at % 23);
  for (std::size_t client = 0; client < pauses.size(); ++client) {
    server.home.write("data/bugs/large" + std::to_string(client), text);
  }
  server.start();
  const auto read_after = [&](std::size_t client) {
    RawPeer peer(server.port());
    const int key = peer.log_in(link_speed);
    peer.call(2);
    const auto name = "large" + std::to_string(client);
    EXPECT_EQ(peer.call(7, wire({key, "bugs", name})),
              wire({success, 0, static_cast<int>(length), static_cast<int>(hunk_size), hunks}));
    Bytes calls;
    for (int hunk = 0; hunk < hunks; ++hunk) calls = calls + RawPeer::record(12);
    peer.send_bytes(calls);
    std::this_thread::sleep_for(pauses[client]);
    int whole = 0;
    for (; whole < hunks; ++whole) {
      const auto reply = peer.whole_reply();
      if (!reply) break;
      const std::size_t start = whole * hunk_size;
      const auto size = std::min(hunk_size, length - start);
      // The hunk's bytes have no length of their own, and fill whole units.
      const auto bytes = text.begin() + static_cast<std::ptrdiff_t>(start);
      EXPECT_EQ(*reply, wire({success, 0, static_cast<int>(size), whole}) +
                            Bytes(bytes, bytes + static_cast<std::ptrdiff_t>(size)))
          << name << " " << whole;
    }
    std::printf("paused %lds: %d whole replies%s\n", static_cast<long>(pauses[client].count()),
                whole, whole < hunks ? ", then the end of the connection" : "");
    if (pauses[client] < 60s) {
      EXPECT_EQ(whole, hunks);
    }
  };
  std::vector<std::thread> clients;
  for (std::size_t client = 0; client < pauses.size(); ++client) {
    clients.emplace_back(read_after, client);
  }
  for (auto& client : clients) client.join();
}

TEST_F(Daemon, EndingTakesItsEntryFromThePortMapperAndLeavesItsSessions) {
  for (const int signal : {SIGTERM, SIGINT}) {
    server.start();
    RawPeer peer(server.port());
    EXPECT_EQ(peer.call(20), wire({success, 16}));
    ASSERT_THAT(port_mapper_lists(), HasSubstr(" 100218 "));

    const auto status = server.end_daemon(signal);
    EXPECT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << signal;
    EXPECT_THAT(port_mapper_lists(), AllOf(HasSubstr(" 100000 "), Not(HasSubstr(" 100218 "))));
    EXPECT_EQ(peer.call(20), wire({success, 16})) << signal;
  }
}

TEST_F(Daemon, CtrlCEndsTheDaemonButNotTheSearchInHand) {
  // The search goes on only once the signal has been sent, and so is in hand whenever that is.
  server.replace_trawl("touch started; while [ ! -e go ]; do sleep 0.01; done; echo done");
  server.start();
  test::TestClient client;
  client.log_in(test::TestClient::Waiting::for_callback);
  const pid_t session = server.sessions().at(0);
  client.start_search({"bugs"}, "");
  ASSERT_TRUE(test::eventually([this] { return server.home.has("orvex/started"); }));

  ::kill(-server.daemon(), SIGINT);  // As the terminal sends it, to the whole group.
  server.home.write("orvex/go", "");
  EXPECT_THAT(client.results(), FieldsAre(0, ElementsAre("done\n")));
  EXPECT_FALSE(has_session_files(session));
  EXPECT_THAT(port_mapper_lists(), Not(HasSubstr(" 100218 ")));
  client.call<Nothing>(OKVPROC_QUIT);
}

TEST_F(Daemon, ASignalIgnoredAtTheStartStaysIgnored) {
  for (const int signal : {SIGINT, SIGTERM}) {
    server.start({}, {}, {}, {signal});
    RawPeer peer(server.port());
    EXPECT_EQ(peer.call(20), wire({success, 16}));
    // Each of the group has the signal as this returns, and would act on it before it answers.
    ::kill(-server.daemon(), signal);
    EXPECT_EQ(peer.call(20), wire({success, 16})) << signal;
    EXPECT_EQ(RawPeer(server.port()).call(20), wire({success, 16})) << signal;
    EXPECT_THAT(port_mapper_lists(), HasSubstr(" 100218 ")) << signal;
  }
}

TEST_F(Daemon, WhateverEndsASessionShortOfSigkillTakesItsFiles) {
  server.replace_trawl("exec sleep 600");
  server.start();
  for (const int signal : {SIGTERM, SIGQUIT, SIGUSR1}) {
    test::TestClient client;
    client.log_in();
    const pid_t session = server.sessions().at(0);
    client.start_search({"bugs"}, "");
    ASSERT_TRUE(has_session_files(session)) << signal;
    const auto searches = test::children_of(session);
    ::kill(session, signal);
    EXPECT_TRUE(sessions_end()) << signal;
    EXPECT_FALSE(has_session_files(session)) << signal;
    for (const pid_t search : searches) ::kill(search, SIGKILL);
  }
}

TEST_F(Daemon, AClientThatVanishesInMidReplyLeavesNothingBehind) {
  // More hunks than the socket buffers hold, so that the session is writing when the peer goes:
  // a session that has written everything only finds the connection closed, which it need not say.
  constexpr int hunks = 200;
  constexpr std::size_t hunk_size = 102400;
  server.home.write("data/bugs/large", std::string(hunks * hunk_size, 'x'));
  server.start({"-L", "-d"});
  {
    RawPeer peer(server.port());
    const int key = peer.log_in();
    peer.call(2);
    peer.call(7, wire({key, "bugs", "large"}));
    for (int hunk = 0; hunk < hunks; ++hunk) peer.send(12);
    ASSERT_TRUE(
        test::eventually([&] { return server.output().find("HUNK") != std::string::npos; }));
    // The buffers are full once what has arrived stops growing for a while; a busy machine can
    // keep a writing session from running for a moment.
    constexpr int still_looks = 4;
    int seen = -1;
    int still = 0;
    ASSERT_TRUE(test::eventually([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      still = std::exchange(seen, peer.unread()) == seen ? still + 1 : 0;
      return still == still_looks;
    }));
  }
  EXPECT_TRUE(sessions_end());
  EXPECT_THAT(server.output(), HasSubstr("Unable to send document chunk-\n"));
  EXPECT_THAT(server.log(), HasSubstr("ADIEU"));
  EXPECT_GE(RawPeer(server.port()).log_in(), 0);
}

TEST_F(Daemon, ASessionSaysAdieuWhenTerminated) {
  server.start({"-L"});
  test::TestClient client;
  client.call<Nothing>(NULLPROC);
  ::kill(server.sessions().at(0), SIGTERM);
  EXPECT_TRUE(sessions_end());
  EXPECT_THAT(server.log(), testing::MatchesRegex("ADIEU\\|\\|[0-9]{11}\\|none\n"));
}

TEST_F(Daemon, ACallerWithoutAHostNameIsRefused) {
  if (!server.network.isolated()) GTEST_SKIP() << "the look-up would leave this machine";
  server.start({"-L"});
  EXPECT_EQ(RawPeer(server.port(), "127.1.2.3").log_in(), -999);
  EXPECT_THAT(server.log(), IsEmpty());
}

}  // namespace
