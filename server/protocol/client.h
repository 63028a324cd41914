// The calling side of an RPC connection.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/protocol/records.h"

namespace okv {

using TimeOut = std::chrono::milliseconds;
timeval as_timeval(TimeOut time_out);

/// For both ends of a connection: the tail of a long record must not wait for the acknowledgement
/// of its head, which the peer delays by some 40 ms.
void send_without_delay(int socket);

/// Writing to a connection that the peer has closed raises SIGPIPE; that is the caller's to handle.
class Client {
 public:
  /// Connects to the search server through its machine's port mapper.
  static std::optional<Client> connect(in_addr host);
  /// The RPC library's report on why `connect` has just failed.
  static std::string connect_error();

  /// Nothing when the call failed.
  template <typename Result>
  std::optional<Result> call(std::uint32_t procedure, Payload argument, TimeOut time_out) {
    Result result{};
    if (!exchange(procedure, argument, result, time_out)) return std::nullopt;
    return result;
  }

  /// How the last call went: as a number, as a few words, and in full after a prefix.
  clnt_stat status() const { return status_; }
  std::string error() const;
  std::string report(const std::string& prefix) const;

 private:
  struct Destroy {
    void operator()(CLIENT* handle) const { clnt_destroy(handle); }
  };

  explicit Client(CLIENT* handle) : handle_(handle) {}
  bool exchange(std::uint32_t procedure, Payload argument, Payload result, TimeOut time_out);

  std::unique_ptr<CLIENT, Destroy> handle_;
  clnt_stat status_ = RPC_SUCCESS;
};

}  // namespace okv
