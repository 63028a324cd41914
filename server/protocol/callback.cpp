#include "server/protocol/callback.h"

#include <poll.h>
#include <rpc/pmap_prot.h>
#include <sys/socket.h>

#include <cstdarg>
#include <utility>

#include "platform/files.h"
#include "server/protocol/port_mapper.h"

namespace okv {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t first_transient = 0x40000000;
// Clients that crash leave their numbers taken until the port mapper restarts.
constexpr std::uint32_t transients_tried = 8192;

platform::Descriptor udp_socket() {
  return platform::Descriptor(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
}

struct Service {
  in_addr host;
  std::uint16_t port;
  std::uint32_t program;
  std::uint32_t version;
};

// `call` makes one call through the handle and with the time-out that it is given.
template <typename Call>
clnt_stat call_once(const Service& service, Clock::time_point deadline, Call call) {
  const auto left = std::chrono::ceil<TimeOut>(deadline - Clock::now());
  if (left <= TimeOut::zero()) return RPC_TIMEDOUT;
  const auto socket = udp_socket();
  if (!socket) return RPC_SYSTEMERROR;
  int fd = socket.get();
  sockaddr_in address{
      .sin_family = AF_INET, .sin_port = htons(service.port), .sin_addr = service.host};
  // The time between tries outlasts the time-out, so nothing is sent twice.
  CLIENT* handle =
      clntudp_create(&address, service.program, service.version, as_timeval(2 * left), &fd);
  if (handle == nullptr) return rpc_createerr.cf_stat;
  const clnt_stat status = call(handle, as_timeval(left));
  clnt_destroy(handle);
  return status;
}

/// Gets a transient program number: the first that the port mapper will map to the port.
std::optional<std::uint32_t> gettransient(const sockaddr_in& address) {
  for (auto program = first_transient; program < first_transient + transients_tried; ++program) {
    const auto outcome = register_service(program, callback_version, "udp", address);
    if (outcome == Registration::done) return program;
    if (outcome == Registration::no_port_mapper) break;
  }
  return std::nullopt;
}

// The RPC library hands a dispatcher no pointer of ours, so these are its ways to and from `serve`.
std::optional<CallbackService::Call> last_call;
std::size_t datagram_length = 0;

// The library decodes from its whole buffer, in which an earlier call's bytes may lie beyond the
// end of this one, so a count must end within the datagram.
struct CountInCall {
  int count = 0;
};

// In the one type by which the library calls every routine.
bool_t xdr_count_in_call(XDR* xdr, ...) {
  std::va_list arguments;
  va_start(arguments, xdr);
  auto* argument = static_cast<CountInCall*>(va_arg(arguments, void*));
  va_end(arguments);
  return xdr_int(xdr, &argument->count) && xdr_getpos(xdr) <= datagram_length;
}

/// The dispatcher of the call-back program.
void search_finished(svc_req* request, SVCXPRT* transport) {
  if (request->rq_proc == NULLPROC) {
    last_call = {std::nullopt, send_reply(transport, Nothing{})};
  } else if (request->rq_proc == OKVCB_SEARCH_DONE) {
    CountInCall argument;
    if (!svc_getargs(transport, xdr_count_in_call, &argument)) {
      svcerr_decode(transport);
      return;
    }
    last_call = {argument.count, send_reply(transport, Nothing{})};
  }
}

}  // namespace

clnt_stat announce_search_done(in_addr host, std::uint32_t program, int line_count,
                               TimeOut time_out) {
  const auto deadline = Clock::now() + time_out;
  // The library's own look-up would try for a minute.
  pmap wanted{program, callback_version, IPPROTO_UDP, 0};
  std::uint16_t port = 0;
  const clnt_stat looked_up =
      call_once({host, PMAPPORT, PMAPPROG, PMAPVERS}, deadline, [&](CLIENT* handle, timeval left) {
        return clnt_call(handle, PMAPPROC_GETPORT, reinterpret_cast<xdrproc_t>(xdr_pmap), &wanted,
                         reinterpret_cast<xdrproc_t>(xdr_u_short), &port, left);
      });
  if (looked_up != RPC_SUCCESS) return RPC_PMAPFAILURE;
  if (port == 0) return RPC_PROGNOTREGISTERED;

  return call_once({host, port, program, callback_version}, deadline,
                   [&](CLIENT* handle, timeval left) {
                     const Nothing nothing;
                     const Payload argument(line_count);
                     const Payload result(nothing);
                     return clnt_call(handle, OKVCB_SEARCH_DONE, argument.routine, argument.value,
                                      result.routine, result.value, left);
                   });
}

std::unique_ptr<CallbackService> CallbackService::create() {
  auto socket = udp_socket();
  const auto address = bind_to_free_port(socket.get());
  SVCXPRT* transport = address ? svcudp_create(socket.get()) : nullptr;
  if (transport == nullptr) return nullptr;
  socket.release();

  const auto program = gettransient(*address);
  if (!program) {
    svc_destroy(transport);
    return nullptr;
  }
  auto service = std::make_unique<CallbackService>(transport, *program);
  // Protocol 0: the port mapper has been told already.
  if (!svc_register(transport, *program, callback_version, search_finished, 0)) return nullptr;
  return service;
}

CallbackService::~CallbackService() {
  svc_unregister(program_, callback_version);  // This withdraws the port mapper's entry too.
  svc_destroy(transport_);
}

std::optional<CallbackService::Call> CallbackService::serve(TimeOut wait) {
  pollfd waiting{descriptor(), POLLIN, 0};
  if (::poll(&waiting, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
  const ssize_t length = ::recv(descriptor(), nullptr, 0, MSG_PEEK | MSG_TRUNC);
  datagram_length = length > 0 ? static_cast<std::size_t>(length) : 0;
  svc_getreq_common(descriptor());
  return std::exchange(last_call, std::nullopt);
}

}  // namespace okv
