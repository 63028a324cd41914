#include "server/protocol/callback.h"

#include <gmock/gmock.h>
#include <sys/socket.h>

#include <future>

namespace okv {
namespace {

using namespace std::chrono_literals;

class CallBack : public testing::Test {
 protected:
  /// Calls the service over UDP, as a server does, while it serves.
  std::pair<clnt_stat, std::optional<CallbackService::Call>> call(std::uint32_t procedure,
                                                                  Payload argument) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(service->descriptor(), reinterpret_cast<sockaddr*>(&address), &length);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto answer = std::async(std::launch::async, [&] {
      int socket = RPC_ANYSOCK;
      CLIENT* client =
          clntudp_create(&address, service->program(), callback_version, as_timeval(10s), &socket);
      const Nothing nothing;
      const Payload result(nothing);
      const clnt_stat status = clnt_call(client, procedure, argument.routine, argument.value,
                                         result.routine, result.value, as_timeval(2s));
      clnt_destroy(client);
      return status;
    });
    const auto served = service->serve(5s);
    return {answer.get(), served};
  }

  std::unique_ptr<CallbackService> service = CallbackService::create();
};

TEST_F(CallBack, ACountWithoutItsArgumentIsAGarbledCall) {
  ASSERT_TRUE(service);
  const int seven = 7;
  const auto [announced, announcement] = call(OKVCB_SEARCH_DONE, seven);
  EXPECT_EQ(announced, RPC_SUCCESS);
  ASSERT_TRUE(announcement);
  EXPECT_EQ(announcement->line_count, 7);
  EXPECT_TRUE(announcement->answered);

  // The count of the call before still lies in the service's buffer.
  const auto [garbled, nothing_taken] = call(OKVCB_SEARCH_DONE, Nothing{});
  EXPECT_EQ(garbled, RPC_CANTDECODEARGS);
  EXPECT_FALSE(nothing_taken);

  const auto [pinged, ping] = call(NULLPROC, Nothing{});
  EXPECT_EQ(pinged, RPC_SUCCESS);
  ASSERT_TRUE(ping);
  EXPECT_FALSE(ping->line_count);
}

}  // namespace
}  // namespace okv
