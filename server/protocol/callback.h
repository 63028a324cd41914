// The call-back through which the server tells a client that its search has ended: both ends.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "server/protocol/client.h"

namespace okv {

/// Calls `OKVCB_SEARCH_DONE`, once, giving up after `time_out` with the port look-up counted in.
clnt_stat announce_search_done(in_addr host, std::uint32_t program, int line_count,
                               TimeOut time_out);

/// A client's call-back program, known to this machine's port mapper for as long as it lives.
class CallbackService {
 public:
  struct Call {
    std::optional<int> line_count;  ///< Nothing: only a ping.
    bool answered = false;
  };

  /// Null when there is no socket to be had or the port mapper accepts no number.
  static std::unique_ptr<CallbackService> create();
  /// Takes over a transport whose port is registered under `program`.
  CallbackService(SVCXPRT* transport, std::uint32_t program)
      : transport_(transport), program_(program) {}
  CallbackService(const CallbackService&) = delete;
  CallbackService& operator=(const CallbackService&) = delete;
  ~CallbackService();

  std::uint32_t program() const { return program_; }
  /// Readable while a call waits.
  int descriptor() const { return transport_->xp_fd; }

  /// Waits for a call and answers it. Nothing when none came, or it made no sense.
  std::optional<Call> serve(TimeOut wait = TimeOut::zero());

 private:
  SVCXPRT* transport_;
  std::uint32_t program_;
};

}  // namespace okv
