// The server's side of one TCP connection. It reads each call itself and gives it to the RPC
// library only once the call's record has come whole, so that a client that sends slowly, or
// claims a record larger than any call, never holds a session inside the library: the session
// waits for the rest among its other input, and for as long as it will.
#pragma once

#include <rpc/rpc.h>
#include <rpc/svc_mt.h>

#include <array>
#include <chrono>
#include <optional>

#include "platform/bytes.h"
#include "platform/files.h"
#include "server/protocol/record_marks.h"
#include "server/protocol/records.h"

namespace okv {

/// Gathers one call's record.
class CallGatherer {
 public:
  using Clock = std::chrono::steady_clock;

  /// Takes some of what has come of the call, without waiting, and never a byte of the next call.
  /// However fast the bytes come, it returns after one read, so that the caller can look at the
  /// time and at its signals.
  CallProgress read_from(int connection);
  /// When the call in hand began to come; nothing before its first byte.
  std::optional<Clock::time_point> begun() const { return begun_; }
  /// The call without its marks, once it is whole.
  platform::ByteSpan call() { return call_; }
  /// Makes room for the next call.
  void clear();

 private:
  RecordMarks marks_;
  platform::Bytes call_;
  std::optional<Clock::time_point> begun_;
};

/// A transport that the RPC library dispatches through, for a connection that it owns.
class CallTransport {
 public:
  /// Registers with the RPC library under the connection's descriptor. A client that has not taken
  /// a piece of a reply within `send_patience` is given up, and the transport dies. The
  /// `first_call_watch`, when there is one, is closed once the first call has come whole.
  CallTransport(platform::Descriptor connection, std::chrono::milliseconds send_patience,
                platform::Descriptor first_call_watch = {});
  CallTransport(const CallTransport&) = delete;
  CallTransport& operator=(const CallTransport&) = delete;
  ~CallTransport();

  /// Reads what has come; a call that is whole is dispatched before this returns.
  CallProgress take_input();
  /// When the call in hand began to come, if one has begun.
  std::optional<CallGatherer::Clock::time_point> call_begun() const { return gatherer_.begun(); }
  SVCXPRT* handle() { return &transport_; }

 private:
  static CallTransport& of(SVCXPRT* transport);
  static bool_t receive(SVCXPRT* transport, rpc_msg* message);
  static xprt_stat status(SVCXPRT* transport);
  static bool_t arguments(SVCXPRT* transport, xdrproc_t routine, void* where);
  static bool_t reply(SVCXPRT* transport, rpc_msg* message);
  static bool_t free_arguments(SVCXPRT* transport, xdrproc_t routine, void* where);
  static void destroy(SVCXPRT* transport);
  static bool_t control(SVCXPRT* transport, u_int request, void* value);
  static int send(void* self, void* bytes, int count);
  bool send_piece(platform::ByteView piece) const;

  static const struct SVCXPRT::xp_ops operations;
  static const struct SVCXPRT::xp_ops2 more_operations;

  platform::Descriptor connection_;
  std::chrono::milliseconds send_patience_;
  platform::Descriptor first_call_watch_;
  CallGatherer gatherer_;
  SVCXPRT transport_{};
  SVCXPRT_EXT extension_{};
  std::array<char, MAX_AUTH_BYTES> verifier_{};
  XDR call_{};
  XDR replies_{};
  std::uint32_t call_id_ = 0;
  bool died_ = false;
  bool registered_ = false;
};

}  // namespace okv
