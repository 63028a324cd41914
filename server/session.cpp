#include "server/session.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/process.h"
#include "server/protocol/callback.h"

namespace server {
namespace {

using namespace std::chrono_literals;

// The session answers nothing while it waits, so a silent client is given up early.
constexpr auto callback_patience = 2s;
// A client that stops reading must not keep the session from ever seeing a signal.
constexpr auto reply_patience = 60s;
// A client that neither reads nor closes must not keep an ended session alive.
constexpr auto closing_patience = 2s;
// No event tells that the client has acknowledged what was sent, so the session looks this often.
constexpr auto acknowledgement_check = 10ms;
constexpr std::size_t discard_chunk = 4096;

// Those that would end the session at once. It takes them as input instead, so that its search and
// its temporary files go first and its end is logged. One that is ignored stays ignored.
constexpr int ending_signals[] = {SIGTERM, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM,
                                  SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL, SIGPWR};

// Signals arrive as input beside the client's calls: none is missed, and none interrupts a call.
platform::Descriptor signals_as_input() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGCHLD);
  for (const int signal : ending_signals) {
    if (!platform::ignores(signal)) sigaddset(&signals, signal);
  }
  ::sigprocmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGCHLD, SIG_DFL);  // The daemon ignores it, which discards exit statuses.
  return platform::Descriptor(::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
}

// The signal that ends the session, if one has come. SIGTERM goes before the others.
std::optional<int> ending_signal(int signals) {
  std::optional<int> ending;
  for (signalfd_siginfo signal{}; ::read(signals, &signal, sizeof signal) > 0;) {
    const auto number = static_cast<int>(signal.ssi_signo);
    if (number != SIGCHLD && ending != SIGTERM) ending = number;
  }
  return ending;
}

// Whether the client's side has taken every byte that was written, the end of the stream too.
bool client_has_all(int connection) {
  int unacknowledged = 0;
  return ::ioctl(connection, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
}

// Closing with input unread makes the kernel reset the connection, and a reset drops the replies
// that have yet to reach the client. So the session stops sending, and drops what the client still
// sends, until the client has had all or has closed its side, or a client that does neither has
// had its time.
void finish_replies(int connection) {
  using Clock = std::chrono::steady_clock;
  ::shutdown(connection, SHUT_WR);
  const auto deadline = Clock::now() + closing_patience;
  std::array<char, discard_chunk> discarded{};
  while (Clock::now() < deadline) {
    const auto count = ::recv(connection, discarded.data(), discarded.size(), MSG_DONTWAIT);
    if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return;
    if (count > 0) continue;
    if (client_has_all(connection)) return;
    pollfd input{connection, POLLIN, 0};
    ::poll(&input, 1, static_cast<int>(acknowledgement_check.count()));
  }
}

}  // namespace

int Session::serve(platform::Descriptor connection, platform::Descriptor first_call_watch) {
  const auto signals = signals_as_input();
  if (!signals || !open_transport(std::move(connection), std::move(first_call_watch))) {
    settings_.errmsg("Can't create a TCP/IP service\n");
    return EXIT_FAILURE;
  }
  for (;;) {
    if (const auto ending = wait_and_serve(signals.get())) return end(*ending);
  }
}

bool Session::open_transport(platform::Descriptor connection,
                             platform::Descriptor first_call_watch) {
  // A busy daemon hands out numbers too high for the RPC library's descriptor set.
  platform::Descriptor low(::fcntl(connection.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
  if (!low) return false;
  connection_ = low.get();
  okv::send_without_delay(connection_);
  transport_ = std::make_unique<okv::CallTransport>(std::move(low), reply_patience,
                                                    std::move(first_call_watch));

  // The RPC library hands a dispatcher no pointer of ours. A process has one session.
  static Session* session = nullptr;
  session = this;
  const auto dispatch = [](svc_req* request, SVCXPRT* source) {
    session->okvproc(request->rq_proc, source);
  };
  // Protocol 0 leaves the port mapper alone. Its entry is the daemon's: never `svc_unregister`.
  return svc_register(transport_->handle(), okv::server_program, okv::server_version, dispatch, 0);
}

std::optional<Session::Ending> Session::wait_and_serve(int signals) {
  std::array<pollfd, 2> waits{{{connection_, POLLIN, 0}, {signals, POLLIN, 0}}};
  const auto& client = waits.front();
  constexpr int without_end = -1;
  const auto time_left = time_for_call();
  const int wait = time_left ? static_cast<int>(std::min<std::int64_t>(
                                   time_left->count(), std::numeric_limits<int>::max()))
                             : without_end;
  if (::poll(waits.data(), waits.size(), wait) < 0 && errno != EINTR) {
    std::perror("rpc.averind: select(svc_sockets) failed");
    return Ending::cannot_wait;
  }
  const auto progress =
      client.revents != 0 ? transport_->take_input() : okv::CallProgress::incomplete;
  // Also a signal that came while a reply was being sent, which the wait above did not see.
  const auto ending = ending_signal(signals);
  if (quit_) return Ending::quit;
  if (ending == SIGTERM) return Ending::terminated;
  if (ending) end_by(*ending);
  if (progress == okv::CallProgress::refused || progress == okv::CallProgress::closed ||
      !FD_ISSET(connection_, &svc_fdset)) {
    return Ending::client_gone;
  }
  // A call that is this late is given up, like a connection that has failed.
  if (time_for_call() == std::chrono::milliseconds(0)) return Ending::late_call;
  if (searches_.search_exit() && wants_callback_) call_back();
  return std::nullopt;
}

int Session::end(Ending ending) {
  searches_.end();
  // Each login has its farewell, whatever ends the session. A session without one says farewell
  // only when it is told to end, and a caller who is refused leaves no line.
  if (logged_in_ || ending == Ending::quit || ending == Ending::terminated) log_.session_ended();
  // It ends of its own accord, while the client may still be reading.
  if (ending == Ending::quit || ending == Ending::terminated || ending == Ending::late_call) {
    finish_replies(connection_);
  }
  if (ending == Ending::quit) return EXIT_SUCCESS;
  return ending == Ending::terminated ? SIGTERM : EXIT_FAILURE;
}

void Session::end_by(int signal) {
  searches_.end();
  if (logged_in_) log_.session_ended();
  platform::end_by_signal(signal);
}

std::optional<std::chrono::milliseconds> Session::time_for_call() const {
  const auto begun = transport_->call_begun();
  if (!begun) return std::nullopt;
  // Rounded up, lest the session wake just before the deadline and find nothing to do.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*begun + settings_.call_patience -
                                                                 std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

void Session::call_back() const {
  const clnt_stat status = okv::announce_search_done(caller_.address, callback_program_,
                                                     searches_.line_count(), callback_patience);
  if (status != RPC_SUCCESS) settings_.errmsg("%s\n", clnt_sperrno(status));
}

}  // namespace server
