#include "engine/base/signals.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace orvex {

volatile std::sig_atomic_t zrubrflg = 0;

namespace {

constexpr Site start_site{614};
constexpr Site test_site{615};
constexpr Site cancel_site{616};

constexpr std::array break_signals{SIGINT, SIGQUIT, SIGHUP, SIGTERM};
constexpr int alarm_slots = 5;

struct Alarm {
  bool in_use = false;
  volatile std::sig_atomic_t seconds_left = 0;
};
std::array<Alarm, alarm_slots> alarms;
volatile std::sig_atomic_t armed_seconds = 0;

void count_break(int) { zrubrflg = zrubrflg + 1; }

int set_handler(int signal, SignalHandler handler) {
  Disposition action{};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  return ::sigaction(signal, &action, nullptr);
}

// Takes the time that has passed off every alarm, and arms the timer for the next to expire.
void advance_alarms(int seconds_passed) {
  int next = 0;
  for (Alarm& alarm : alarms) {
    const int left = std::max(alarm.seconds_left - seconds_passed, 0);
    alarm.seconds_left = left;
    if (left > 0 && (next == 0 || left < next)) next = left;
  }
  armed_seconds = next;
  ::alarm(next);
}

void on_alarm(int) {
  const int system_error = errno;
  advance_alarms(armed_seconds);
  errno = system_error;
}

// Changes the table with SIGALRM held back and the times brought up to date.
template <typename Change>
void change_alarms(Change change) {
  sigset_t alarm_signal;
  sigset_t previous;
  sigemptyset(&alarm_signal);
  sigaddset(&alarm_signal, SIGALRM);
  sigprocmask(SIG_BLOCK, &alarm_signal, &previous);

  advance_alarms(armed_seconds - static_cast<int>(::alarm(0)));
  // An expiry that is waiting to be delivered has just been accounted for.
  const timespec at_once{};
  sigtimedwait(&alarm_signal, nullptr, &at_once);
  change();
  set_handler(SIGALRM, on_alarm);
  advance_alarms(0);

  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

bool is_in_use(int slot) { return slot >= 0 && slot < alarm_slots && alarms[slot].in_use; }

}  // namespace

int zrsinstl(int signal, Disposition* previous, SignalHandler handler) {
  Disposition current{};
  if (::sigaction(signal, nullptr, &current) != 0) return -1;
  if (previous) *previous = current;
  return current.sa_handler == SIG_IGN ? 0 : set_handler(signal, handler);
}

int zrustrap(ZRAPIH* api, BreakDispositions& saved) {
  if (!api) return no_context;
  zrubrflg = 0;
  int result = 0;
  for (std::size_t i = 0; i < saved.size(); ++i) {
    result += zrsinstl(break_signals[i], &saved[i], count_break);
  }
  return result;
}

int zrusrest(ZRAPIH* api, const BreakDispositions& saved) {
  if (!api) return no_context;
  int result = 0;
  for (std::size_t i = 0; i < saved.size(); ++i) {
    result += ::sigaction(break_signals[i], &saved[i], nullptr);
  }
  return result;
}

int zrubreak(int value) {
  for (const int signal : break_signals) zrsinstl(signal, nullptr, count_break);
  return value;
}

int zrusalrm(ZRAPIH* api, int milliseconds) {
  const auto free = std::ranges::find(alarms, false, &Alarm::in_use);
  if (free == alarms.end()) return fail(api, Error::busy, start_site);
  change_alarms([&] {
    free->in_use = true;
    free->seconds_left = milliseconds <= 0 ? 0 : (milliseconds - 1) / 1000 + 1;
  });
  return static_cast<int>(free - alarms.begin());
}

int zrutalrm(ZRAPIH* api, int slot) {
  if (!is_in_use(slot)) return fail(api, Error::bad_argument, test_site);
  return alarms[slot].seconds_left > 0 ? 1 : 0;
}

int zrucalrm(ZRAPIH* api, int slot) {
  if (!is_in_use(slot)) return fail(api, Error::bad_argument, cancel_site);
  change_alarms([slot] {
    alarms[slot].in_use = false;
    alarms[slot].seconds_left = 0;
  });
  return 0;
}

}  // namespace orvex
