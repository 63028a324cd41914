#include "server/protocol/call_transport.h"

#include <gmock/gmock.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>

#include "tests/support/server/wire.h"

namespace okv {
namespace {

using platform::Bytes;
using test::wire;

constexpr int last = static_cast<int>(0x80000000);

Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

Bytes filler(std::size_t size) { return Bytes(size, 0x5A); }

class Connection {
 public:
  Connection() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_.data()); }
  ~Connection() {
    for (const int end : ends_) ::close(end);
  }
  void send(const Bytes& bytes) const { platform::write_fully(ends_[1], bytes); }
  void hang_up() { ::shutdown(ends_[1], SHUT_WR); }
  int server() const { return ends_[0]; }
  int client() const { return ends_[1]; }
  /// The bytes that have come to the server and are not read yet.
  int unread() const {
    int count = 0;
    EXPECT_EQ(::ioctl(ends_[0], FIONREAD, &count), 0);
    return count;
  }

 private:
  std::array<int, 2> ends_{-1, -1};
};

TEST(CallGatherer, TakesACallOnlyWhenItsRecordIsWholeAndNoLargerThanAnyCall) {
  const auto largest = static_cast<int>(largest_call);
  const struct {
    const char* what;
    Bytes bytes;
    CallProgress progress;
    std::size_t call_size;
  } cases[] = {
      {"one fragment", wire({last | 8}) + filler(8), CallProgress::whole, 8},
      {"two fragments", wire({3}) + filler(3) + wire({last | 2}) + filler(2), CallProgress::whole,
       5},
      {"an empty last fragment", wire({4}) + filler(4) + wire({last}), CallProgress::whole, 4},
      {"half a mark", Bytes{0x80, 0}, CallProgress::incomplete, 0},
      {"a fragment cut short", wire({last | 8}) + filler(5), CallProgress::incomplete, 0},
      {"a fragment that is not the last", wire({8}) + filler(8), CallProgress::incomplete, 0},
      {"the largest call, on its way", wire({last | largest}), CallProgress::incomplete, 0},
      {"a claim of 2 GB", wire({0x7FFFFFFF}) + filler(8188), CallProgress::refused, 0},
      {"a claim one above the largest", wire({last | (largest + 1)}), CallProgress::refused, 0},
      {"fragments that add up to more", wire({10}) + filler(10) + wire({last | (largest - 9)}),
       CallProgress::refused, 0},
  };
  for (const auto& [what, bytes, progress, call_size] : cases) {
    Connection connection;
    connection.send(bytes);
    CallGatherer gatherer;
    EXPECT_EQ(gatherer.read_from(connection.server()), progress) << what;
    if (progress == CallProgress::whole) {
      EXPECT_EQ(gatherer.call().size(), call_size) << what;
    }
    // The same, however the bytes are cut up as they come.
    RecordMarks marks;
    RecordMarks::Taken taken;
    Bytes contents;
    for (std::size_t at = 0; at < bytes.size() && taken.progress == CallProgress::incomplete;
         ++at) {
      taken = marks.take(platform::ByteView(bytes).subspan(at, 1), &contents);
    }
    EXPECT_EQ(taken.progress, progress) << what;
    if (progress == CallProgress::whole) {
      EXPECT_EQ(contents.size(), call_size) << what;
    }
  }
}

TEST(CallGatherer, ReturnsBetweenReadsHoweverFastEmptyFragmentsCome) {
  constexpr std::size_t flood = 100000;
  Connection connection;
  connection.send(Bytes(flood, 0));
  CallGatherer gatherer;
  EXPECT_EQ(gatherer.read_from(connection.server()), CallProgress::incomplete);
  EXPECT_GT(connection.unread(), 0);
  EXPECT_LT(connection.unread(), static_cast<int>(flood));
  connection.send(wire({last}));
  auto progress = CallProgress::incomplete;
  for (int reads = 0; reads < 3 && progress == CallProgress::incomplete; ++reads) {
    progress = gatherer.read_from(connection.server());
  }
  EXPECT_EQ(progress, CallProgress::whole);
  EXPECT_EQ(gatherer.call().size(), 0U);
}

TEST(CallGatherer, LeavesTheNextCallWhereItIs) {
  Connection connection;
  CallGatherer gatherer;
  EXPECT_EQ(gatherer.read_from(connection.server()), CallProgress::incomplete);
  EXPECT_FALSE(gatherer.begun());

  const Bytes first = wire({1, 2});
  const Bytes second = wire({3});
  connection.send(wire({last | 8}) + first + wire({last | 4}) + second);
  EXPECT_EQ(gatherer.read_from(connection.server()), CallProgress::whole);
  EXPECT_TRUE(gatherer.begun());
  EXPECT_EQ(Bytes(gatherer.call().begin(), gatherer.call().end()), first);

  gatherer.clear();
  EXPECT_FALSE(gatherer.begun());
  EXPECT_EQ(gatherer.read_from(connection.server()), CallProgress::whole);
  EXPECT_EQ(Bytes(gatherer.call().begin(), gatherer.call().end()), second);

  gatherer.clear();
  connection.send(wire({last | 8}) + filler(2));
  EXPECT_EQ(gatherer.read_from(connection.server()), CallProgress::incomplete);
  connection.hang_up();
  EXPECT_EQ(gatherer.read_from(connection.server()), CallProgress::closed);
}

// A reply goes out in fragments of at most 4,000 bytes, marks included: each but the last holds
// 3,996 bytes and claims so, without the last-fragment bit.
constexpr std::uint32_t full_fragment = 3996;

TEST(CallTransport, AClientThatStopsReadingGetsNoBrokenReplyAndNothingAfterIt) {
  using namespace std::chrono_literals;
  std::array<int, 2> ends{-1, -1};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
  const platform::Descriptor client(ends[1]);
  constexpr int small_buffer = 8192;
  ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small_buffer, sizeof small_buffer);
  auto transport = std::make_unique<CallTransport>(platform::Descriptor(ends[0]), 200ms);
  const okv_doc_hunk hunk{.bytes = Bytes(max_hunk, 'x')};
  const Payload payload(hunk);
  EXPECT_FALSE(svc_sendreply(transport->handle(), payload.routine, payload.value));
  EXPECT_EQ(SVC_STAT(transport->handle()), XPRT_DIED);

  // The client reads again, and the transport is asked for another reply.
  Bytes sent(2 * max_hunk);
  const auto before = ::recv(client.get(), sent.data(), sent.size(), MSG_DONTWAIT);
  ASSERT_GT(before, 0);
  const int number = 7;
  const Payload another(number);
  EXPECT_FALSE(svc_sendreply(transport->handle(), another.routine, another.value));
  transport.reset();
  const auto after = platform::read_fully(
      client.get(), platform::ByteSpan(sent).subspan(static_cast<std::size_t>(before)));
  sent.resize(static_cast<std::size_t>(before) + after.value_or(0));

  // What came is the head of the one reply, cut off: every mark stands where it must.
  ASSERT_LT(sent.size(), max_hunk);
  for (std::size_t at = 0; at + 4 <= sent.size(); at += 4 + full_fragment) {
    EXPECT_EQ(platform::load_number(platform::ByteView(sent).subspan(at, 4)), full_fragment)
        << "at " << at;
  }
}

}  // namespace
}  // namespace okv
