// How a session ends. Whatever ends it, its end is logged and its search and files go with it; when
// it ends of its own accord, the replies that it has written reach the client.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <sys/socket.h>

#include <csignal>
#include <filesystem>
#include <map>

#include "platform/text.h"
#include "server/protocol/procedures.h"
#include "tests/support/server/test_server.h"
#include "tests/support/server/wire.h"

namespace {

using platform::Bytes;
using test::wire;

using test::last_fragment;

// Procedure 0 takes nothing and answers nothing.
constexpr int null_procedure = 0;
constexpr std::size_t header_size = 4;

Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

Bytes repeated(const Bytes& bytes, int times) {
  Bytes all;
  while (times-- > 0) all = all + bytes;
  return all;
}

// A call in one fragment, with no credentials.
Bytes call_of(int procedure, const Bytes& arguments = {}) {
  const auto call = wire({1, 0, 2, 100218, 2, procedure, 0, 0, 0, 0}) + arguments;
  return wire({static_cast<int>(last_fragment | call.size())}) + call;
}

// A client that writes its calls as bytes, as many at a time as it likes.
class Peer {
 public:
  /// A small receive buffer keeps most of the replies that it has not read in the server's hands.
  explicit Peer(int port, int receive_buffer = 0) {
    if (receive_buffer != 0) {
      ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    const sockaddr_in address{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}};
    EXPECT_EQ(::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
  }

  void send(const Bytes& bytes) const { platform::write_fully(socket_.get(), bytes); }

  /// The result of the next reply, or nothing once the connection has ended.
  std::optional<Bytes> reply() const {
    Bytes mark(header_size);
    if (platform::read_fully(socket_.get(), mark) != mark.size()) return std::nullopt;
    Bytes record(platform::load_number(mark) & ~last_fragment);
    if (platform::read_fully(socket_.get(), record) != record.size()) return std::nullopt;
    const std::size_t reply_head = 6 * header_size;
    return Bytes(record.begin() + std::min(reply_head, record.size()), record.end());
  }
  Bytes call(int procedure, const Bytes& arguments = {}) const {
    send(call_of(procedure, arguments));
    return reply().value_or(Bytes{});
  }

  /// Logs in without a call-back and has the allowed collections read. Gives the key.
  int log_in(int link_speed = 0) const {
    const auto reply = call(okv::OKVPROC_START, wire({"raw", 0, "", link_speed, 1}));
    call(okv::RELOAD_CNAMES);
    return reply.size() == header_size ? static_cast<int>(platform::load_number(reply)) : -1;
  }

  /// Reads replies until the connection ends, and counts them.
  int count_replies() const {
    int count = 0;
    while (reply()) ++count;
    return count;
  }

 private:
  platform::Descriptor socket_{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
};

bool has_session_files(pid_t session) {
  return std::ranges::any_of(std::array{"cname", "query", "rslts"}, [session](auto kind) {
    return std::filesystem::exists("/tmp/okv_" + std::string(kind) + "." + std::to_string(session));
  });
}

/// How many lines of each kind.
using Kinds = std::map<std::string, int>;

// Blocked in a write to a connection whose buffers are full: a session reads without waiting. Newer
// kernels name the wait for room in a socket by the function that it shares with others.
bool waits_for_room(pid_t process) {
  const auto wait = platform::read_file("/proc/" + std::to_string(process) + "/wchan");
  return wait == "sk_stream_wait_memory" || wait == "wait_woken";
}

bool holds_a_file(const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code passing;  // Whatever the session removes meanwhile.
  for (fs::recursive_directory_iterator entry(directory, passing), end; entry != end;
       entry.increment(passing)) {
    if (entry->is_regular_file()) return true;
  }
  return false;
}

bool is_gone(pid_t process) { return ::kill(process, 0) != 0 && errno == ESRCH; }

class SessionEnd : public testing::Test {
 protected:
  // The query is the script to run in the place of the search program.
  SessionEnd() { server.replace_trawl(". \"$2\""); }

  /// The session that has come since those known.
  pid_t new_session(std::vector<pid_t>& known) const {
    pid_t found = 0;
    EXPECT_TRUE(test::eventually([&] {
      for (const pid_t session : server.sessions()) {
        if (std::ranges::count(known, session) == 0) found = session;
      }
      return found != 0;
    }));
    known.push_back(found);
    return found;
  }

  /// How often each session id of the log has each kind of line.
  std::map<std::string, Kinds> log_lines() const {
    std::map<std::string, Kinds> lines;
    const std::string log = server.log();
    for (const auto line : platform::split(log, '\n')) {
      const auto fields = platform::split(line, '|');
      if (fields.size() > 1) ++lines[std::string(fields[1])][std::string(fields[0])];
    }
    return lines;
  }

  int traces(const std::string& text) const {
    const std::string output = server.output();
    int count = 0;
    for (auto at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) {
      ++count;
    }
    return count;
  }

  test::TestServer server;
};

// Each ends a session whose search runs, and so do the connection's end and the call deadline.
enum class Way { signal, quit, closing, deadline };
const struct {
  const char* name;
  Way way;
  int signal = 0;
} endings[] = {{"SIGTERM", Way::signal, SIGTERM},
               {"SIGUSR1", Way::signal, SIGUSR1},
               {"QUIT", Way::quit},
               {"a closed connection", Way::closing},
               {"the deadline", Way::deadline}};

TEST_F(SessionEnd, WhateverEndsASessionItIsLoggedAndTakesItsSearch) {
  const test::ScratchDirectory engine_temporary;
  server.start({"-L"}, {}, {"AVERINTIMEOUT=1", "ORVTEMP=" + engine_temporary.path()});
  std::vector<pid_t> sessions;
  std::vector<pid_t> searches;
  for (const auto& ending : endings) {
    auto peer = std::make_optional<Peer>(server.port());
    const int key = peer->log_in();
    const pid_t session = new_session(sessions);
    // As the engine makes its temporary files.
    const auto query = "touch \"$ORVTEMP/zr.tmp\"; exec sleep 600";
    EXPECT_EQ(peer->call(okv::OKVPROC_SEARCH, wire({key, 21, 1, "bugs", query})), wire({0}))
        << ending.name;
    ASSERT_TRUE(test::eventually([&] { return holds_a_file(engine_temporary.path()); }));
    const pid_t search = test::children_of(session).front();
    searches.push_back(search);

    switch (ending.way) {
      case Way::signal:
        ::kill(session, ending.signal);
        break;
      case Way::quit:
        peer->call(okv::OKVPROC_QUIT);
        break;
      case Way::closing:
        peer.reset();
        break;
      case Way::deadline:
        peer->send(Bytes(header_size, 0));  // The mark of an empty fragment, and then nothing.
        break;
    }
    EXPECT_TRUE(test::eventually([&] { return is_gone(session); })) << ending.name;
    EXPECT_TRUE(is_gone(search)) << ending.name;
    EXPECT_FALSE(has_session_files(session)) << ending.name;
    EXPECT_THAT(engine_temporary.list(), testing::IsEmpty()) << ending.name;
  }
  const auto lines = log_lines();
  EXPECT_EQ(lines.size(), std::size(endings));
  for (const auto& [id, kinds] : lines) {
    EXPECT_EQ(kinds, (Kinds{{"ADIEU", 1}, {"CNAME", 1}, {"HELLO", 1}})) << id;
  }
  for (const pid_t search : searches) ::kill(search, SIGKILL);
}

// The client reads nothing of the hunks that it has asked for, so the session waits as long as it
// waits for any client that does not read before it acts on the signal.
TEST_F(SessionEnd, ASessionTerminatedWhileItWaitsForTheClientToReadSaysAdieu) {
  using namespace std::chrono_literals;
  constexpr std::size_t length = 8 << 20;
  constexpr int link_speed = 10;
  constexpr int hunks = 82;
  constexpr int receive_buffer = 2048;
  server.home.write("data/bugs/large", std::string(length, 'x'));
  server.start({"-L", "-d"});
  const Peer peer(server.port(), receive_buffer);
  const int key = peer.log_in(link_speed);
  std::vector<pid_t> sessions;
  const pid_t session = new_session(sessions);
  peer.call(okv::OKVPROC_GET_DOCUMENT, wire({key, "bugs", "large"}));
  peer.send(repeated(call_of(okv::OKVPROC_GET_DOC_HUNK), hunks));
  ASSERT_TRUE(test::eventually([&] { return waits_for_room(session); }));
  ::kill(session, SIGTERM);
  EXPECT_TRUE(test::eventually([&] { return is_gone(session); }, 120s));
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines.begin()->second, (Kinds{{"ADIEU", 1}, {"FNAME", 1}, {"HELLO", 1}}));
}

// The client has read none of the replies that it has had so far, and has more calls on the way
// than the session answers.
TEST_F(SessionEnd, TheRepliesWrittenReachTheClientWhenTheSessionEndsOfItsOwnAccord) {
  constexpr int receive_buffer = 2048;
  constexpr int answered = 1000;
  constexpr int unanswered = 10;
  server.start({"-L", "-d"});
  std::vector<pid_t> sessions;
  int adieus = 0;
  for (const bool quits : {true, false}) {
    const Peer peer(server.port(), receive_buffer);
    const int before = traces("NULLPROC called");
    peer.send(repeated(call_of(null_procedure), answered));
    const pid_t session = new_session(sessions);
    ASSERT_TRUE(test::eventually([&] { return traces("NULLPROC called") == before + answered; }));
    if (quits) {
      peer.send(call_of(okv::OKVPROC_QUIT) + repeated(call_of(null_procedure), unanswered));
    } else {
      // Stopped, it finds the signal and more calls at once when it goes on.
      ::kill(session, SIGSTOP);
      peer.send(repeated(call_of(null_procedure), unanswered));
      ::kill(session, SIGTERM);
      ::kill(session, SIGCONT);
    }
    // Read once the session has finished, which it says in the log before it closes.
    ++adieus;
    ASSERT_TRUE(test::eventually([&] { return log_lines()[""]["ADIEU"] == adieus; }));
    const int read = peer.count_replies();
    ASSERT_TRUE(test::eventually([&] { return is_gone(session); }));
    const int written = traces("NULLPROC called") - before + (quits ? 1 : 0);
    EXPECT_EQ(read, written) << (quits ? "QUIT" : "SIGTERM");
  }
}

}  // namespace
