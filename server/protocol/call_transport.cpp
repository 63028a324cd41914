#include "server/protocol/call_transport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "server/protocol/client.h"

namespace okv {
namespace {

// Read at a time, so that a record's room grows only as its bytes come.
constexpr std::size_t read_chunk = 65536;

}  // namespace

CallProgress CallGatherer::read_from(int connection) {
  std::array<std::uint8_t, read_chunk> chunk;
  // Looked at before it is taken, so that the bytes of the next call stay where they are.
  const ssize_t count = ::recv(connection, chunk.data(), chunk.size(), MSG_PEEK | MSG_DONTWAIT);
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    return CallProgress::incomplete;
  }
  if (count <= 0) return CallProgress::closed;
  if (!begun_) begun_ = Clock::now();
  const auto [used, progress] =
      marks_.take(platform::ByteView(chunk).first(static_cast<std::size_t>(count)), &call_);
  // They have come, so taking them does not wait.
  if (used != 0 &&
      platform::read_fully(connection, platform::ByteSpan(chunk).first(used)) != used) {
    return CallProgress::closed;
  }
  return progress;
}

void CallGatherer::clear() { *this = {}; }

const struct SVCXPRT::xp_ops CallTransport::operations {
  receive, status, arguments, reply, free_arguments, destroy
};
const struct SVCXPRT::xp_ops2 CallTransport::more_operations { control };

CallTransport::CallTransport(platform::Descriptor connection,
                             std::chrono::milliseconds send_patience,
                             platform::Descriptor first_call_watch)
    : connection_(std::move(connection)),
      send_patience_(send_patience),
      first_call_watch_(std::move(first_call_watch)) {
  const timeval patience = as_timeval(send_patience_);
  ::setsockopt(connection_.get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  transport_.xp_fd = connection_.get();
  transport_.xp_ops = &operations;
  transport_.xp_ops2 = &more_operations;
  transport_.xp_verf.oa_base = verifier_.data();
  transport_.xp_p1 = this;
  transport_.xp_p3 = &extension_;
  xdrrec_create(&replies_, 0, 0, this, nullptr, send);
  replies_.x_op = XDR_ENCODE;
  xprt_register(&transport_);
  registered_ = true;
}

CallTransport::~CallTransport() {
  if (registered_) xprt_unregister(&transport_);
  xdr_destroy(&replies_);
}

CallProgress CallTransport::take_input() {
  const auto progress = gatherer_.read_from(connection_.get());
  if (progress == CallProgress::whole) {
    first_call_watch_.close();
    svc_getreq_common(connection_.get());
    gatherer_.clear();
  }
  return progress;
}

CallTransport& CallTransport::of(SVCXPRT* transport) {
  return *static_cast<CallTransport*>(transport->xp_p1);
}

bool_t CallTransport::receive(SVCXPRT* transport, rpc_msg* message) {
  auto& self = of(transport);
  const auto call = self.gatherer_.call();
  xdrmem_create(&self.call_, reinterpret_cast<char*>(call.data()), call.size(), XDR_DECODE);
  // A record that is no call: the client speaks something else.
  if (!xdr_callmsg(&self.call_, message)) {
    self.died_ = true;
    return FALSE;
  }
  self.call_id_ = message->rm_xid;
  return TRUE;
}

xprt_stat CallTransport::status(SVCXPRT* transport) {
  return of(transport).died_ ? XPRT_DIED : XPRT_IDLE;
}

bool_t CallTransport::arguments(SVCXPRT* transport, xdrproc_t routine, void* where) {
  return routine(&of(transport).call_, where, 0);
}

bool_t CallTransport::reply(SVCXPRT* transport, rpc_msg* message) {
  auto& self = of(transport);
  message->rm_xid = self.call_id_;
  const bool encoded = xdr_replymsg(&self.replies_, message);
  if (!xdrrec_endofrecord(&self.replies_, TRUE)) self.died_ = true;
  return encoded && !self.died_;
}

bool_t CallTransport::free_arguments(SVCXPRT*, xdrproc_t routine, void* where) {
  XDR freeing{};
  freeing.x_op = XDR_FREE;
  return routine(&freeing, where, 0);
}

// The RPC library's word that the connection has failed. The descriptor stays open until the
// session lets the transport go.
void CallTransport::destroy(SVCXPRT* transport) {
  auto& self = of(transport);
  if (self.registered_) xprt_unregister(transport);
  self.registered_ = false;
}

bool_t CallTransport::control(SVCXPRT*, u_int, void*) { return FALSE; }

int CallTransport::send(void* self, void* bytes, int count) {
  auto& transport = *static_cast<CallTransport*>(self);
  const platform::ByteView piece(static_cast<const std::uint8_t*>(bytes),
                                 static_cast<std::size_t>(count));
  // Once a piece of a reply has failed, the client would read whatever came next as its rest:
  // nothing more may go out on the connection, and the session ends.
  if (transport.died_ || !transport.send_piece(piece)) {
    transport.died_ = true;
    return -1;
  }
  return count;
}

// The send limit cuts a write short, or fails it when nothing went out. A write that something
// else cut short is carried on, as long as the limit has not passed.
bool CallTransport::send_piece(platform::ByteView piece) const {
  const auto deadline = CallGatherer::Clock::now() + send_patience_;
  for (std::size_t sent = 0; sent < piece.size();) {
    const ssize_t count = ::write(connection_.get(), piece.data() + sent, piece.size() - sent);
    if (count < 0 && errno != EINTR) return false;
    if (count > 0) sent += static_cast<std::size_t>(count);
    if (sent < piece.size() && CallGatherer::Clock::now() >= deadline) return false;
  }
  return true;
}

}  // namespace okv
