// The TCP transport.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "engine/base/text.h"
#include "engine/store/remote/transports.h"
#include "platform/files.h"
#include "platform/hosts.h"

namespace orvex {
namespace {

using platform::Descriptor;

constexpr Site open_site{251};
constexpr Site serve_site{252};
constexpr Site transfer_site{253};

constexpr std::size_t proposed_packet_size = 1024;
constexpr int waiting_clients = 5;

// Stays in the context's state from one call of `zrntcpsv` to the next, so that the port remains
// bound while clients come one after another.
struct Listener {
  Descriptor socket;
};

class TcpConnection final : public ZRNFB {
 public:
  TcpConnection(ZRAPIH* context, Descriptor socket)
      : ZRNFB(context, proposed_packet_size), socket_(std::move(socket)) {}

  int read(ByteSpan buffer) override {
    // A process that has begun to serve one client takes no other.
    api->state.drop<Listener>();
    std::uint8_t peeked = 0;
    // An empty buffer only asks whether something has come: one byte is looked at without waiting
    // and stays in the stream. The result is then 1, or 0 when nothing has come yet.
    const bool peeks = buffer.empty();
    if (peeks) buffer = {&peeked, 1};
    ssize_t count = 0;
    do {
      count =
          ::recv(socket_.get(), buffer.data(), buffer.size(), peeks ? MSG_PEEK | MSG_DONTWAIT : 0);
    } while (count < 0 && errno == EINTR);
    if (count > 0) return static_cast<int>(count);
    // The buffer has room for at least one byte here, so a count of 0 means that the peer has
    // closed its side.
    if (count == 0 || errno == ECONNRESET) return fail(api, NetworkError::closed, transfer_site);
    return peeks && errno == EAGAIN ? 0 : fail(api, NetworkError::cannot_receive, transfer_site);
  }

  int write(ByteView bytes) override {
    // The kernel may take only part of the bytes: when 1000 of 1024 are sent, the next round sends
    // the other 24.
    while (!bytes.empty()) {
      // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which ends a
      // process by default, instead of giving an error.
      const ssize_t count = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return fail(api, NetworkError::cannot_send, transfer_site);
      bytes = bytes.subspan(count);
    }
    return 0;
  }

  int close() override {
    return socket_.close() ? 0 : fail(api, NetworkError::system_call, transfer_site);
  }

 private:
  Descriptor socket_;
};

// Sets the error and gives a null that converts to the caller's pointer type, so that a failure is
// one return statement.
std::nullptr_t refuse(ZRAPIH* api, NetworkError error, Site who) {
  fail(api, error, who);
  return nullptr;
}

std::unique_ptr<ZRNFB> connection_over(ZRAPIH* api, Descriptor socket, Site who) {
  // Keep-alive probes let a vanished peer show up as an error on an idle connection. TCP_NODELAY
  // sends small packets at once instead of holding them back until earlier data is acknowledged.
  const int on = 1;
  if (::setsockopt(socket.get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
      ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    return refuse(api, NetworkError::system_call, who);
  }
  return std::make_unique<TcpConnection>(api, std::move(socket));
}

std::int32_t leading_number(std::string_view text) {
  std::int32_t number = 0;
  zrufscnl(text, "", number);
  return number;
}

std::unique_ptr<ZRNFB> adopt(ZRAPIH* api, std::string_view number, Site who) {
  const int descriptor = leading_number(number);
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  // This succeeds only for a connected socket, so a closed descriptor, a plain file or a listening
  // socket is refused. The number is wrapped in a `Descriptor` only after the check.
  if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
      peer.ss_family != AF_INET) {
    return refuse(api, NetworkError::system_call, who);
  }
  return connection_over(api, Descriptor(descriptor), who);
}

// Any local address, with the port that the text asks for.
std::optional<sockaddr_in> address_with_port(std::string_view detail) {
  sockaddr_in address{.sin_family = AF_INET};
  if (!detail.empty()) {
    address.sin_port = htons(static_cast<std::uint16_t>(leading_number(detail)));
  } else if (const servent* service = ::getservbyname("orvex", "tcp")) {
    // The service database already holds the port in network byte order, so unlike a number from
    // the text it does not go through `htons`.
    address.sin_port = static_cast<in_port_t>(service->s_port);
  } else {
    return std::nullopt;
  }
  return address;
}

Descriptor new_socket() { return Descriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

// 0 or an errno. A signal interrupts only the waiting, not the connecting.
int connect_to(const Descriptor& socket, const sockaddr_in& address) {
  const auto* generic = reinterpret_cast<const sockaddr*>(&address);
  if (::connect(socket.get(), generic, sizeof address) == 0) return 0;
  int error = errno;
  if (error != EINTR) return error;
  // After an interrupted `connect` the kernel goes on connecting, and a second call would fail
  // with EALREADY. The socket becomes writable when the attempt ends, well or badly.
  pollfd writable{socket.get(), POLLOUT};
  while (::poll(&writable, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  // Being writable does not tell success from failure; SO_ERROR does, with 0 for a connection.
  socklen_t size = sizeof error;
  return ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : errno;
}

Descriptor listen_at(std::string_view detail) {
  const auto address = address_with_port(detail);
  // Without an address there is no socket, and the chain below stops at `socket` before it
  // dereferences `address`.
  Descriptor socket = address ? new_socket() : Descriptor();
  const bool listens =
      socket &&
      ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
      ::listen(socket.get(), waiting_clients) == 0;
  return listens ? std::move(socket) : Descriptor();
}

bool asks_for_stacking(std::string_view detail) { return detail.find(':') != detail.npos; }

}  // namespace

std::optional<std::string> own_host_name() {
  // Zero-filled and one longer than what `gethostname` may fill, so the name is terminated even if
  // it is cut off.
  std::array<char, HOST_NAME_MAX + 1> name{};
  if (::gethostname(name.data(), HOST_NAME_MAX) != 0) return std::nullopt;
  return name.data();
}

std::unique_ptr<ZRNFB> zrntcpop(ZRAPIH* api, std::string_view node, std::string_view text) {
  std::string_view detail = transport_detail(text);
  if (asks_for_stacking(detail)) return refuse(api, NetworkError::busy, open_site);
  if (take_prefix(detail, '=')) return adopt(api, detail, open_site);
  auto address = address_with_port(detail);
  const auto name = node.empty() ? own_host_name() : std::string(node);
  if (!address || !name) return refuse(api, NetworkError::system_call, open_site);
  const auto host = platform::find_host(*name);
  if (!host) return refuse(api, NetworkError::unknown_host, open_site);
  address->sin_addr = *host;

  Descriptor socket = new_socket();
  const int error = socket ? connect_to(socket, *address) : errno;
  if (error == ECONNREFUSED) return refuse(api, NetworkError::refused, open_site);
  if (error != 0) return refuse(api, NetworkError::system_call, open_site);
  return connection_over(api, std::move(socket), open_site);
}

std::unique_ptr<ZRNFB> zrntcpsv(ZRAPIH* api, std::string_view text) {
  std::string_view detail = transport_detail(text);
  if (asks_for_stacking(detail)) return refuse(api, NetworkError::busy, serve_site);
  if (take_prefix(detail, '=')) return adopt(api, detail, serve_site);
  Descriptor& listener = api->state.get<Listener>().socket;
  // Once a listener exists, the port in the text is no longer looked at.
  if (!listener) listener = listen_at(detail);
  if (!listener) return refuse(api, NetworkError::system_call, serve_site);
  Descriptor client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (client) return connection_over(api, std::move(client), serve_site);
  // The wait is not resumed after a signal, so that the caller can act on it. The listener stays
  // in the state for another call.
  return refuse(api, errno == EINTR ? NetworkError::interrupted : NetworkError::system_call,
                serve_site);
}

}  // namespace orvex
