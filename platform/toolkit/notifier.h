// Timers, descriptors, signals and children, all served by the one loop. It needs no display.
//
// Their handlers run only from the loop itself: never in a signal's context, under a notice or an
// open menu, or inside another handler. Each object is cancelled by its destruction, and may be
// restarted, cancelled or destroyed from its own handler.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

#include "platform/toolkit/handler.h"
#include "platform/toolkit/tracked.h"

namespace toolkit {

/// Serves windows, timers and watches until `done`, which is asked after each round.
void run_until(const std::function<bool()>& done);

/// Something the loop waits for.
class EventSource : public Tracked {
 public:
  ~EventSource() override;

  bool is_active() const { return active_; }
  void cancel();

 protected:
  using Clock = std::chrono::steady_clock;
  static constexpr int no_descriptor = -1;

  /// The loop wakes when `descriptor` is readable, at `deadline`, and at every watched signal.
  void activate(int descriptor = no_descriptor,
                std::optional<Clock::time_point> deadline = std::nullopt);
  int descriptor() const { return descriptor_; }
  std::optional<Clock::time_point> deadline() const { return deadline_; }

 private:
  friend class Loop;

  /// Calls the handler if its event has come.
  virtual void serve() = 0;

  bool active_ = false;
  int descriptor_ = no_descriptor;
  std::optional<Clock::time_point> deadline_;
};

class Timer final : public EventSource {
 public:
  using Duration = std::chrono::microseconds;

  /// Each replaces whatever the timer was set to.
  void start(Duration delay, Action handler);
  void repeat(Duration first_delay, Duration interval, Action handler);

 private:
  void serve() override;

  std::optional<Duration> interval_;
  Action handler_;
};

/// Calls its handler while a descriptor has input or has reached its end. An RPC service is served
/// by watching its transport's descriptor. Cancel the watch before closing the descriptor.
class InputWatch final : public EventSource {
 public:
  void start(int descriptor, Action handler);

 private:
  void serve() override;

  Action handler_;
};

/// Catches a signal from now on: it stays caught, and harmless, after the watch has ended.
class SignalWatch final : public EventSource {
 public:
  void start(int signal, Action handler);

 private:
  void serve() override;

  int signal_ = 0;
  int seen_ = 0;
  Action handler_;
};

/// Reaps one child when it ends. Children that nobody watches are left to their own `waitpid`.
class ChildWatch final : public EventSource {
 public:
  using Handler = std::function<void(int wait_status)>;

  void start(pid_t child, Handler handler);

 private:
  void serve() override;

  pid_t child_ = 0;
  Handler handler_;
};

}  // namespace toolkit
