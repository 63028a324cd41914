#include "server/daemon.h"

#include <netinet/in.h>
#include <rpc/pmap_clnt.h>
#include <rpc/rpc.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>
#include <limits>
#include <unordered_map>

#include "platform/process.h"
#include "server/protocol/port_mapper.h"
#include "server/protocol/record_marks.h"
#include "server/protocol/records.h"

namespace server {
namespace {

using platform::Descriptor;
using Clock = std::chrono::steady_clock;

// A negative key would read as a refusal.
constexpr unsigned key_mask = std::numeric_limits<int>::max();
// Room for any call that a client begins with. A longer one is plainly on its way, and its session
// reads the rest, under the same time limit.
constexpr std::size_t first_call_window = 8192;
// A session that gathers a first call longer than the window holds a process, and the call's room,
// for as long as the client takes to send it. Beyond these, such a connection waits in the daemon
// for one of them to have its call whole.
constexpr std::size_t most_gathering = 32;
constexpr int events_per_pass = 256;

enum class FirstCall {
  incomplete,
  whole,  ///< Within the window.
  begun,  ///< The window is full, and the rest is on its way.
  gone,
};

struct Peek {
  FirstCall state = FirstCall::incomplete;
  std::size_t size = 0;  ///< Of the call that has arrived, as far as the window shows it.
};

// What the bytes of the window show of the call. A record that claims more than any call is given
// up at once, whatever follows; so is a window of marks alone, since the marks of empty fragments
// can fill any window and bring no call nearer.
Peek record_state(platform::ByteView bytes) {
  okv::RecordMarks marks;
  platform::Bytes contents;
  const auto [used, progress] = marks.take(bytes, &contents);
  if (progress == okv::CallProgress::whole) return {FirstCall::whole, used};
  if (progress == okv::CallProgress::refused) return {FirstCall::gone};
  if (bytes.size() < first_call_window) return {FirstCall::incomplete};
  if (contents.empty()) return {FirstCall::gone};
  return {FirstCall::begun, bytes.size()};
}

// What has come of the first call so far, without taking it from the connection.
Peek first_call(int connection) {
  std::array<std::uint8_t, first_call_window> bytes{};
  const ssize_t count = ::recv(connection, bytes.data(), bytes.size(), MSG_PEEK | MSG_DONTWAIT);
  if (count < 0)
    return {errno == EAGAIN || errno == EINTR ? FirstCall::incomplete : FirstCall::gone};
  if (count == 0) return {FirstCall::gone};
  return record_state(platform::ByteView(bytes).first(count));
}

// Ctrl-C at the daemon's terminal reaches its whole group. It ends the daemon, but a session and
// its search go on to their end, and the client gets its answer. SIGTERM stays blocked: the session
// takes it as input, and one that came meanwhile waits there.
void become_session() { std::signal(SIGINT, SIG_IGN); }

struct Waiting {
  Descriptor connection;
  Clock::time_point deadline;
  bool held = false;  ///< Until a gathering session has its call.
};

class Daemon {
 public:
  explicit Daemon(const Settings& settings) : patience_(settings.call_patience) {}

  std::optional<sockaddr_in> listen();
  /// Returns the client in each new process, and nothing in the daemon when it ends.
  std::optional<NewClient> serve();
  /// The signal that ended the daemon, or 0.
  int ending_signal() const { return ending_signal_; }

 private:
  bool watch_for_input();
  std::optional<int> wait_milliseconds() const;
  void accept_clients();
  void wait_for(Descriptor connection);
  void forget(int connection);
  /// The connection whose deadline was the first, when it is still waiting under it.
  std::optional<int> pop_oldest();
  bool forget_oldest();
  void close_silent_ones();
  std::optional<NewClient> look_at(int connection);
  void hold(int connection);
  std::optional<NewClient> start_session(int connection, Peek call);
  void watch_gathering(Descriptor told);
  /// Starts the sessions of held connections that there is room for now.
  std::optional<NewClient> gathering_ended(int told);
  bool ending_requested();

  const std::chrono::milliseconds patience_;
  sigset_t ending_signals_{};
  Descriptor listener_;
  Descriptor signals_;
  Descriptor events_;
  // By descriptor, so that the cost of a pass does not grow with the crowd of silent ones.
  std::unordered_map<int, Waiting> waiting_;
  // In the order of arrival, which is that of the deadlines. Entries of connections that have gone
  // since are passed over: their deadline is not the one that the connection now has, if any.
  std::deque<std::pair<Clock::time_point, int>> deadlines_;
  // By the descriptor that tells when the session has its first call: the other end closes then,
  // or when the session ends.
  std::unordered_map<int, Descriptor> gathering_;
  // In the order of arrival; passed over like the deadlines of connections that have gone.
  std::deque<std::pair<Clock::time_point, int>> held_;
  unsigned next_key_ = static_cast<unsigned>(std::time(nullptr));
  int ending_signal_ = 0;
};

std::optional<sockaddr_in> Daemon::listen() {
  listener_ = Descriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const auto address = okv::bind_to_free_port(listener_.get());
  if (!address || ::listen(listener_.get(), SOMAXCONN) != 0) return std::nullopt;
  return watch_for_input() ? address : std::nullopt;
}

// SIGTERM and SIGINT arrive as input, so the daemon can leave the port mapper before it goes. One
// that was ignored at the start stays so: a script without job control starts the daemon in the
// background with SIGINT ignored, and Ctrl-C at that script's terminal is not for the daemon.
bool Daemon::watch_for_input() {
  sigemptyset(&ending_signals_);
  for (const int signal : {SIGTERM, SIGINT}) {
    if (!platform::ignores(signal)) sigaddset(&ending_signals_, signal);
  }
  ::sigprocmask(SIG_BLOCK, &ending_signals_, nullptr);
  signals_ = Descriptor(::signalfd(-1, &ending_signals_, SFD_CLOEXEC | SFD_NONBLOCK));
  events_ = Descriptor(::epoll_create1(EPOLL_CLOEXEC));
  if (!signals_ || !events_) return false;
  for (const int source : {listener_.get(), signals_.get()}) {
    epoll_event event{.events = EPOLLIN, .data = {.fd = source}};
    if (::epoll_ctl(events_.get(), EPOLL_CTL_ADD, source, &event) != 0) return false;
  }
  return true;
}

std::optional<NewClient> Daemon::serve() {
  std::signal(SIGCHLD, SIG_IGN);  // Sessions leave no zombies.
  std::array<epoll_event, events_per_pass> ready{};
  for (;;) {
    const int count =
        ::epoll_wait(events_.get(), ready.data(), ready.size(), wait_milliseconds().value_or(-1));
    if (count < 0 && errno != EINTR) break;
    for (int i = 0; i < count; ++i) {
      const int source = ready[i].data.fd;
      if (source == signals_.get()) {
        if (ending_requested()) return std::nullopt;
      } else if (source == listener_.get()) {
        accept_clients();
      } else if (gathering_.contains(source)) {
        if (auto client = gathering_ended(source)) return client;
      } else if (auto client = look_at(source)) {
        return client;
      }
    }
    close_silent_ones();
  }
  std::perror("rpc.averind: select(svc_sockets) failed");
  return std::nullopt;
}

std::optional<int> Daemon::wait_milliseconds() const {
  if (deadlines_.empty()) return std::nullopt;
  const auto left = deadlines_.front().first - Clock::now();
  // Rounded up, lest the daemon wake just before the deadline and find nothing to do.
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(
      std::clamp<std::int64_t>(milliseconds, 0, std::numeric_limits<int>::max()));
}

void Daemon::accept_clients() {
  for (;;) {
    Descriptor connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection) {
      wait_for(std::move(connection));
    } else if (errno == EMFILE) {
      // Those who say nothing must not keep others out.
      if (!forget_oldest()) return;
    } else if (errno != ECONNABORTED && errno != EINTR) {
      return;  // None is left, or none can be taken now.
    }
  }
}

void Daemon::wait_for(Descriptor connection) {
  const int descriptor = connection.get();
  // Edge-triggered: a call that has begun to arrive is looked at again only when more comes.
  epoll_event event{.events = EPOLLIN | EPOLLRDHUP | EPOLLET, .data = {.fd = descriptor}};
  if (::epoll_ctl(events_.get(), EPOLL_CTL_ADD, descriptor, &event) != 0) return;
  const auto deadline = Clock::now() + patience_;
  waiting_[descriptor] = {std::move(connection), deadline};
  deadlines_.emplace_back(deadline, descriptor);
}

// A session holds a copy of the connection, which would keep it in the daemon's set.
void Daemon::forget(int connection) {
  ::epoll_ctl(events_.get(), EPOLL_CTL_DEL, connection, nullptr);
  waiting_.erase(connection);
}

std::optional<int> Daemon::pop_oldest() {
  const auto [deadline, connection] = deadlines_.front();
  deadlines_.pop_front();
  const auto found = waiting_.find(connection);
  if (found == waiting_.end() || found->second.deadline != deadline) return std::nullopt;
  return connection;
}

bool Daemon::forget_oldest() {
  while (!deadlines_.empty()) {
    if (const auto connection = pop_oldest()) {
      forget(*connection);
      return true;
    }
  }
  return false;
}

void Daemon::close_silent_ones() {
  const auto now = Clock::now();
  while (!deadlines_.empty() && deadlines_.front().first <= now) {
    if (const auto connection = pop_oldest()) forget(*connection);
  }
}

// Returns the client in a new process only.
std::optional<NewClient> Daemon::look_at(int connection) {
  const auto found = waiting_.find(connection);
  if (found == waiting_.end() || found->second.held) return std::nullopt;
  const auto call = first_call(connection);
  switch (call.state) {
    case FirstCall::incomplete:
      return std::nullopt;
    case FirstCall::gone:
      forget(connection);
      return std::nullopt;
    case FirstCall::begun:
      if (gathering_.size() >= most_gathering) {
        hold(connection);
        return std::nullopt;
      }
      break;
    case FirstCall::whole:
      break;
  }
  return start_session(connection, call);
}

void Daemon::hold(int connection) {
  auto& waiting = waiting_.at(connection);
  waiting.held = true;
  held_.emplace_back(waiting.deadline, connection);
}

// Returns the client in the new process only.
std::optional<NewClient> Daemon::start_session(int connection, Peek call) {
  auto& waiting = waiting_.at(connection);
  std::optional<platform::Pipe> told;
  if (call.state == FirstCall::begun) {
    told = platform::make_pipe();
    if (!told) {
      forget(connection);
      return std::nullopt;
    }
  }
  const pid_t session = ::fork();
  if (session == 0) {
    become_session();
    return NewClient{std::move(waiting.connection), static_cast<int>(next_key_ & key_mask),
                     told ? std::move(told->write_end) : Descriptor()};
  }
  if (session < 0) {
    std::perror("rpc.averind: couldn't fork server");
    // The call is dropped; the client's next one tries again, and has its time for that.
    std::array<std::uint8_t, first_call_window> dropped{};
    ::recv(connection, dropped.data(), call.size, MSG_DONTWAIT);
    waiting.deadline = Clock::now() + patience_;
    deadlines_.emplace_back(waiting.deadline, connection);
    return std::nullopt;
  }
  ++next_key_;
  forget(connection);
  if (told) watch_gathering(std::move(told->read_end));
  return std::nullopt;
}

void Daemon::watch_gathering(Descriptor told) {
  epoll_event event{.events = EPOLLIN, .data = {.fd = told.get()}};
  // Unwatched, it would never free its room.
  if (::epoll_ctl(events_.get(), EPOLL_CTL_ADD, told.get(), &event) != 0) return;
  gathering_[told.get()] = std::move(told);
}

std::optional<NewClient> Daemon::gathering_ended(int told) {
  ::epoll_ctl(events_.get(), EPOLL_CTL_DEL, told, nullptr);
  gathering_.erase(told);
  while (!held_.empty() && gathering_.size() < most_gathering) {
    const auto [deadline, connection] = held_.front();
    held_.pop_front();
    const auto found = waiting_.find(connection);
    if (found == waiting_.end() || found->second.deadline != deadline) continue;
    found->second.held = false;
    if (auto client = start_session(connection, {FirstCall::begun, first_call_window})) {
      return client;
    }
  }
  return std::nullopt;
}

bool Daemon::ending_requested() {
  for (signalfd_siginfo signal{}; ::read(signals_.get(), &signal, sizeof signal) > 0;) {
    ending_signal_ = static_cast<int>(signal.ssi_signo);
  }
  return ending_signal_ != 0;
}

}  // namespace

std::optional<NewClient> run_daemon(const Settings& settings) {
  Daemon daemon(settings);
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
  if (auto client = daemon.serve()) return client;
  // Clients would be sent to a port where nobody listens.
  pmap_unset(okv::server_program, okv::server_version);
  if (daemon.ending_signal() != 0) platform::end_by_signal(daemon.ending_signal());
  return std::nullopt;
}

}  // namespace server
