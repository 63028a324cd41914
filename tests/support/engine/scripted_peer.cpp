/*
 * Plays the server's side of a conversation over a real TCP connection. The public methods queue
 * steps as closures, and start() runs them in order on a thread of its own, accepting a client
 * whenever a step finds none connected. Values that have arrived but were not yet asked for wait
 * in unmatched_, which the steps share. There is no lock, so all steps must be queued before
 * start(), and the closures hold `this`, so the peer has to stay where it is.
 */
#include "tests/support/engine/scripted_peer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>

#include "platform/text.h"

namespace test {
namespace {

using platform::Descriptor;

constexpr char notice_packet = 1;
constexpr char data_packet = 2;
// The type in one byte and the length in two.
constexpr std::size_t head_size = 3;
// For each wait, not for the whole script.
constexpr int patience_milliseconds = 60000;

bool send_all(const Descriptor& socket, std::string_view bytes) {
  // A partial send counts as a failure. MSG_NOSIGNAL turns a connection that the client has closed
  // into an error, where a signal could end the test process.
  return ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == std::ssize(bytes);
}

bool matches(std::string_view received, std::string_view expected) {
  EXPECT_EQ(received, expected);
  return received == expected;
}

}  // namespace

ScriptedPeer::ScriptedPeer()
    : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), stop_(*platform::make_pipe()) {
  // The port is left at 0, so the system picks a free one, and getsockname tells which. As the
  // socket listens from here on, a client can connect before start().
  sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  socklen_t size = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  EXPECT_TRUE(::bind(listener_.get(), generic, size) == 0 && ::listen(listener_.get(), 1) == 0 &&
              ::getsockname(listener_.get(), generic, &size) == 0);
  port_ = ntohs(address.sin_port);
}

ScriptedPeer::~ScriptedPeer() {
  // Nobody reads this, so the pipe stays readable and ends every later wait as well. The thread
  // must be joined before the members that it uses are destroyed.
  platform::write_fully(stop_.write_end.get(), "stop");
  if (player_.joinable()) player_.join();
}

std::string ScriptedPeer::transport() const { return "tcp" + std::to_string(port_); }

bool ScriptedPeer::is_ready(int descriptor) const {
  std::array<pollfd, 2> watched{{{descriptor, POLLIN}, {stop_.read_end.get(), POLLIN}}};
  while (::poll(watched.data(), watched.size(), patience_milliseconds) < 0) continue;
  // The descriptor counts even if the stop has come too, so data that has already arrived is still
  // played. False means a stop or a time-out.
  return watched[0].revents != 0;
}

bool ScriptedPeer::receive(std::size_t count, std::string& bytes) const {
  bytes.resize(count);
  // TCP may deliver the bytes in pieces. A count of 0, as for a packet without values, succeeds
  // without waiting.
  for (std::size_t done = 0; done < count;) {
    const ssize_t more =
        is_ready(client_.get()) ? ::recv(client_.get(), &bytes[done], count - done, 0) : 0;
    if (more <= 0) return false;
    done += more;
  }
  return true;
}

bool ScriptedPeer::receive_packet() {
  std::string bytes;
  if (!receive(head_size, bytes)) return false;
  const std::size_t length = platform::load_number(platform::bytes_of(bytes).subspan(1));
  // The length includes the head, so 10 means 7 bytes of values. Anything below 3 is refused
  // before the subtraction can wrap.
  if (length < head_size || !receive(length - head_size, bytes)) return false;
  unmatched_ += bytes;
  return true;
}

bool ScriptedPeer::send_packet(char type, const std::string& values) const {
  const std::size_t length = head_size + values.size();
  return send_all(
      client_,
      std::string{type, static_cast<char>(length >> 8), static_cast<char>(length)} + values);
}

ScriptedPeer& ScriptedPeer::add(std::function<bool()> step) {
  steps_.push_back(std::move(step));
  return *this;
}

ScriptedPeer& ScriptedPeer::expect(std::string_view values) {
  return add([this, expected = bytes_from_hex(values)] {
    // Reads on only while what has come is a beginning of what is expected, so a difference shows
    // at once and not after a minute's wait. If 6 bytes are expected and two packets of 4 come,
    // the 2 left over stay for the next step.
    while (unmatched_.size() < expected.size() && expected.starts_with(unmatched_)) {
      if (!receive_packet()) break;
    }
    const std::string received = unmatched_.substr(0, expected.size());
    unmatched_.erase(0, expected.size());
    return matches(received, expected);
  });
}

ScriptedPeer& ScriptedPeer::expect_raw(std::string_view bytes) {
  return add([this, expected = bytes_from_hex(bytes)] {
    std::string received;
    // Reads from the socket itself, past anything that is still in unmatched_.
    return receive(expected.size(), received) && matches(received, expected);
  });
}

ScriptedPeer& ScriptedPeer::take_packet(std::function<void(std::string_view)> inspect) {
  return add([this, inspect = std::move(inspect)] {
    // What an earlier expect() left over counts as the packet; a new one is read only when nothing
    // is left.
    if (unmatched_.empty() && !receive_packet()) return false;
    const std::string values = std::exchange(unmatched_, {});
    if (inspect) inspect(values);
    return true;
  });
}

ScriptedPeer& ScriptedPeer::send(std::string_view values) {
  return add([this, bytes = bytes_from_hex(values)] {
    // Values that the script has read but not accounted for fail the step before the answer goes
    // out.
    return matches(unmatched_, "") && send_packet(data_packet, bytes);
  });
}

ScriptedPeer& ScriptedPeer::notify(std::function<std::string()> values) {
  return add([this, values = std::move(values)] {
    // Without the check that send() makes, so a notice may come in the middle of a request. The
    // function is called on the player's thread.
    return send_packet(notice_packet, bytes_from_hex(values()));
  });
}

ScriptedPeer& ScriptedPeer::notify(std::string_view values) {
  // Copies the text, because the view may no longer be valid when the step runs.
  return notify([values = std::string(values)] { return values; });
}

ScriptedPeer& ScriptedPeer::send_raw(std::string_view bytes) {
  return add([this, raw = bytes_from_hex(bytes)] { return send_all(client_, raw); });
}

ScriptedPeer& ScriptedPeer::hang_up() {
  return add([this] {
    // Leftovers of this connection must not count against the next one.
    unmatched_.clear();
    return client_.close();
  });
}

ScriptedPeer& ScriptedPeer::login(int version, int packet_size) {
  // The version changes the answer alone; the request must carry 0038, which is 56. The defaults
  // are answered as 0000 0400 0038.
  return expect("00F9 0038")
      .take_packet()
      .expect("0004")
      .send(platform::formatted("0000 %04X %04X", packet_size, version));
}

ScriptedPeer& ScriptedPeer::find_collection(std::string_view name) {
  const std::string text(name);
  return expect("0000 '" + text + "' 00")
      .take_packet()
      .send("0000 '/far/" + text + ".cfg' 00 '/far/' 00 00");
}

ScriptedPeer& ScriptedPeer::open_collection(std::string_view flags) {
  // In hex digits, so 32 bytes.
  constexpr std::size_t word_map_digits = 64;
  return expect("0001").take_packet().send(
      "'/far/opened.cfg' 00 0000 0007 0080 0040 " + std::string(flags) +
      " 0000 4000 1E00 0000 0400 0010 00FD 06 06 " + std::string(word_map_digits, '0'));
}

void ScriptedPeer::start() {
  player_ = std::thread([this] {
    for (std::size_t i = 0; i < steps_.size(); ++i) {
      // After a hang-up the next step comes through here again and waits for a new client.
      if (!client_ && is_ready(listener_.get())) {
        client_ = Descriptor(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        const int on = 1;
        ::setsockopt(client_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      }
      if (client_ && steps_[i]()) continue;
      ADD_FAILURE() << "the peer's script stopped at step " << i + 1 << " of " << steps_.size();
      // Closing lets the client see the end of the connection, where it might otherwise wait for
      // an answer.
      client_.close();
      break;
    }
    listener_.close();
  });
}

}  // namespace test
