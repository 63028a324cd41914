#include "server/daemon.h"

#include <netinet/in.h>
#include <poll.h>
#include <rpc/pmap_clnt.h>
#include <rpc/rpc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

#include "server/protocol/port_mapper.h"

namespace server {
namespace {

using platform::Descriptor;

// A negative key would read as a refusal.
constexpr unsigned key_mask = std::numeric_limits<int>::max();

class Daemon {
 public:
  std::optional<sockaddr_in> listen();
  std::optional<NewClient> serve();

 private:
  bool wait_for_input();
  void accept_client();
  std::optional<NewClient> start_session(Descriptor& connection);

  Descriptor listener_;
  std::vector<Descriptor> silent_;  // Connections that have sent nothing yet, oldest first.
  std::vector<pollfd> waits_;       // One for each of those, then the listener's.
  unsigned next_key_ = static_cast<unsigned>(std::time(nullptr));
};

std::optional<sockaddr_in> Daemon::listen() {
  listener_ = Descriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const auto address = okv::bind_to_free_port(listener_.get());
  return ::listen(listener_.get(), SOMAXCONN) == 0 ? address : std::nullopt;
}

std::optional<NewClient> Daemon::serve() {
  std::signal(SIGCHLD, SIG_IGN);  // Sessions leave no zombies.
  while (wait_for_input()) {
    for (std::size_t i = 0; i < silent_.size(); ++i) {
      if (waits_[i].revents == 0) continue;
      if (auto client = start_session(silent_[i])) return client;
    }
    std::erase_if(silent_, [](const Descriptor& connection) { return !connection; });
    if (waits_.back().revents != 0) accept_client();
  }
  std::perror("rpc.averind: select(svc_sockets) failed");
  return std::nullopt;
}

bool Daemon::wait_for_input() {
  waits_.clear();
  for (const auto& connection : silent_) waits_.push_back({connection.get(), POLLIN, 0});
  waits_.push_back({listener_.get(), POLLIN, 0});
  return ::poll(waits_.data(), waits_.size(), -1) >= 0 || errno == EINTR;
}

void Daemon::accept_client() {
  Descriptor connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (connection) {
    silent_.push_back(std::move(connection));
  } else if (errno == EMFILE && !silent_.empty()) {
    silent_.erase(silent_.begin());  // Those who say nothing must not keep others out.
  }
}

// Returns the client in the new process only.
std::optional<NewClient> Daemon::start_session(Descriptor& connection) {
  char first_byte = 0;
  if (::recv(connection.get(), &first_byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
    connection.close();
    return std::nullopt;
  }
  const pid_t session = ::fork();
  if (session == 0) return NewClient{std::move(connection), static_cast<int>(next_key_ & key_mask)};
  if (session < 0) {
    std::perror("rpc.averind: couldn't fork server");
    // The call is dropped; the client's next one tries again.
    std::vector<char> call(BUFSIZ);
    ::recv(connection.get(), call.data(), call.size(), MSG_DONTWAIT);
    return std::nullopt;
  }
  ++next_key_;
  connection.close();
  return std::nullopt;
}

}  // namespace

std::optional<NewClient> run_daemon(const Settings& settings) {
  Daemon daemon;
  const auto address = daemon.listen();
  if (!address) {
    settings.errmsg("Can't create a TCP/IP service\n");
    return std::nullopt;
  }
  pmap_unset(okv::server_program, okv::server_version);
  if (okv::register_service(okv::server_program, okv::server_version, "tcp", *address) !=
      okv::Registration::done) {
    settings.errmsg("Can't register RPC Service\n");
    return std::nullopt;
  }
  return daemon.serve();
}

}  // namespace server
