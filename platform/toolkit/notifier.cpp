/*
 * Runs the program's timers and its watches on input, signals and children in rounds. Each round
 * waits in the widget library until something happens or the nearest deadline passes, and then
 * asks every active source to check for itself whether it has work. Signal handlers only count and
 * write a byte to a pipe, which ends the wait; the program's handlers run later, from `serve`.
 * Sources join the loop in `activate` and leave it in `cancel`.
 */
#include "platform/toolkit/notifier.h"

#include <FL/Fl.H>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/toolkit/native/handlers.h"

namespace toolkit {
namespace {

std::array<volatile std::sig_atomic_t, NSIG> signal_counts;
volatile std::sig_atomic_t wake_descriptor = -1;

void note_signal(int signal) {
  // The interrupted code may be about to read its own `errno`.
  const int interrupted_errno = errno;
  signal_counts[signal] = signal_counts[signal] + 1;
  // A full pipe wakes the loop just as well.
  [[maybe_unused]] const auto written = ::write(wake_descriptor, "", 1);
  errno = interrupted_errno;
}

bool is_readable(int descriptor) {
  pollfd wait{descriptor, POLLIN, 0};
  // Also true at end of input or on an error, so the handler gets to see those.
  return ::poll(&wait, 1, 0) > 0;
}

}  // namespace

// The widget library does the waiting, since it has timers of its own, but it calls no handler
// of ours: it also waits under menus and notices, where they must not run.
class Loop {
 public:
  static Loop& instance() {
    static Loop loop;
    return loop;
  }

  void add(EventSource& source) { sources_.emplace_back(&source); }
  void remove(EventSource& source) {
    std::erase_if(sources_, [&](const auto& known) { return known.get() == &source; });
  }

  void catch_signal(int signal) {
    struct sigaction action {};
    action.sa_handler = note_signal;
    // Interrupted system calls resume where they can, and a child that merely stops raises no
    // signal.
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    ::sigaction(signal, &action, nullptr);
  }

  void run_round() {
    ++depth_;
    wait();
    serve();
    // A handler may run rounds of its own. Widgets are deleted only by the outermost one, when no
    // handler further up can still be using them.
    if (--depth_ == 0) native::delete_retired_widgets();
  }

 private:
  Loop() {
    // Non-blocking, so that emptying the pipe ends once it is empty and a signal handler cannot
    // hang on a full one.
    auto pipe = platform::make_pipe(O_NONBLOCK);
    if (!pipe) throw std::system_error(errno, std::generic_category(), "pipe");
    wake_ = std::move(*pipe);
    wake_descriptor = wake_.write_end.get();
  }

  // Once is enough to wake us, and a notice's own waiting must not spin on unread input.
  static void wake_on(int descriptor) {
    Fl::add_fd(descriptor, FL_READ, [](int ready, void*) { Fl::remove_fd(ready); });
  }

  void wait() {
    constexpr std::chrono::duration<double> for_ever = std::chrono::hours(24);
    auto longest = for_ever;
    const auto now = EventSource::Clock::now();
    wake_on(wake_.read_end.get());
    for (const auto& source : sources_) {
      if (source->descriptor_ >= 0) wake_on(source->descriptor_);
      if (source->deadline_)
        longest = std::min<decltype(longest)>(longest, *source->deadline_ - now);
    }
    // A deadline 3 seconds in the past gives -3, which becomes 0: the library handles what is
    // pending and returns.
    Fl::wait(std::max(longest.count(), 0.0));
    // Emptied before serving: a signal that comes later leaves a byte for the next round, and
    // earlier ones are already counted.
    for (char byte = 0; ::read(wake_.read_end.get(), &byte, 1) > 0;) {
    }
    Fl::remove_fd(wake_.read_end.get());
    for (const auto& source : sources_) {
      if (source->descriptor_ >= 0) Fl::remove_fd(source->descriptor_);
    }
  }

  void serve() {
    // Goes through a copy, because handlers may add, cancel or destroy sources. Each is therefore
    // checked again just before its turn.
    for (const auto& source : std::vector(sources_)) {
      if (source && source->active_) source->serve();
    }
  }

  platform::Pipe wake_;
  std::vector<Weak<EventSource>> sources_;
  int depth_ = 0;
};

void run_until(const std::function<bool()>& done) {
  while (!done()) Loop::instance().run_round();
}

EventSource::~EventSource() { cancel(); }

void EventSource::cancel() {
  if (!active_) return;
  if (descriptor_ >= 0) Fl::remove_fd(descriptor_);
  active_ = false;
  Loop::instance().remove(*this);
}

void EventSource::activate(int descriptor, std::optional<Clock::time_point> deadline) {
  // Restarting an active source must not list it twice, and the old descriptor has to be released
  // before it is overwritten.
  cancel();
  active_ = true;
  descriptor_ = descriptor;
  deadline_ = deadline;
  Loop::instance().add(*this);
}

void Timer::start(Duration delay, Action handler) {
  interval_.reset();
  handler_ = std::move(handler);
  activate(no_descriptor, Clock::now() + delay);
}

void Timer::repeat(Duration first_delay, Duration interval, Action handler) {
  start(first_delay, std::move(handler));
  // Set last, because `start` clears it.
  interval_ = interval;
}

void Timer::serve() {
  const auto now = Clock::now();
  if (now < *deadline()) return;
  if (interval_) {
    // Counted from now, so missed turns do not pile up: with an interval of 1 second, a turn due
    // at 10 but served at 12.5 is followed by one at 13.5. Rescheduling before the call lets the
    // handler cancel or restart the timer.
    activate(no_descriptor, now + *interval_);
  } else {
    cancel();
  }
  native::call(handler_);
}

void InputWatch::start(int descriptor, Action handler) {
  handler_ = std::move(handler);
  activate(descriptor);
}

// Asked afresh, because an earlier handler of this round may have read the input.
void InputWatch::serve() {
  if (is_readable(descriptor())) native::call(handler_);
}

void SignalWatch::start(int signal, Action handler) {
  signal_ = signal;
  // Read before the signal is caught, so that one arriving in between still counts as new. A
  // number outside the table throws.
  seen_ = signal_counts.at(signal);
  handler_ = std::move(handler);
  Loop::instance().catch_signal(signal);
  activate();
}

void SignalWatch::serve() {
  const int count = signal_counts[signal_];
  // Several signals between two rounds lead to one call.
  if (std::exchange(seen_, count) != count) native::call(handler_);
}

void ChildWatch::start(pid_t child, Handler handler) {
  child_ = child;
  handler_ = std::move(handler);
  Loop::instance().catch_signal(SIGCHLD);
  activate();
  // The child may have ended before the signal was caught.
  note_signal(SIGCHLD);
}

void ChildWatch::serve() {
  int status = 0;
  const pid_t ended = ::waitpid(child_, &status, WNOHANG);
  // Zero means that the child is still running. On an error the watch ends without calling the
  // handler.
  if (ended == 0) return;
  cancel();
  if (ended == child_) native::call(handler_, status);
}

}  // namespace toolkit
