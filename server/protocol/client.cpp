#include "server/protocol/client.h"

#include <fcntl.h>
#include <netinet/tcp.h>

#include "platform/text.h"

namespace okv {

timeval as_timeval(TimeOut time_out) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time_out);
  return {seconds.count(), std::chrono::microseconds(time_out - seconds).count()};
}

void send_without_delay(int socket) {
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::optional<Client> Client::connect(in_addr host) {
  sockaddr_in address{.sin_family = AF_INET, .sin_addr = host};
  int socket = RPC_ANYSOCK;
  CLIENT* handle = clnttcp_create(&address, server_program, server_version, &socket, 0, 0);
  if (handle == nullptr) return std::nullopt;
  ::fcntl(socket, F_SETFD, FD_CLOEXEC);
  send_without_delay(socket);
  return Client(handle);
}

std::string Client::connect_error() {
  return std::string(platform::without_newline(clnt_spcreateerror("clnttcp_create")));
}

std::string Client::error() const { return clnt_sperrno(status_); }

std::string Client::report(const std::string& prefix) const {
  return std::string(platform::without_newline(clnt_sperror(handle_.get(), prefix.c_str())));
}

bool Client::exchange(std::uint32_t procedure, Payload argument, Payload result, TimeOut time_out) {
  status_ = clnt_call(handle_.get(), procedure, argument.routine, argument.value, result.routine,
                      result.value, as_timeval(time_out));
  return status_ == RPC_SUCCESS;
}

}  // namespace okv
