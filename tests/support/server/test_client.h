// A client of the server on this machine. A call that fails, or a login that is refused, throws.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/protocol/callback.h"
#include "server/protocol/client.h"

namespace test {

class TestClient {
 public:
  static constexpr std::chrono::seconds patience{60};
  enum class Waiting { by_polling, for_callback };

  TestClient();

  template <typename Result = int>
  Result call(std::uint32_t procedure, okv::Payload argument = okv::Nothing{}) {
    const auto result = client_.call<Result>(procedure, argument, patience);
    if (!result) throw std::runtime_error(client_.error());
    return *result;
  }

  /// Logs in without a password and has the allowed collections read.
  void log_in(Waiting waiting = Waiting::by_polling, int link_speed = 0);

  okv::SearchStart start_search(std::vector<std::string> collections, std::string query,
                                int max_hits = 21);
  /// Waits for the running search and checks the announced count against the lines.
  okv::okv_results results();
  okv::okv_results search(std::vector<std::string> collections, std::string query,
                          int max_hits = 21);

  okv::okv_doc_return open(std::string collection, std::string name);
  std::string fetch(std::string collection, std::string name);

  int key = 0;

 private:
  int announced_count();

  okv::Client client_;
  std::unique_ptr<okv::CallbackService> callback_;
};

}  // namespace test
