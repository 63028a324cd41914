// The spawn protocol: how one program starts another and learns that it is up.
//
//   starter                                       tool
//     runs "tool -syncpid <pid> ..."   ------->   makes its windows
//     is busy, with dots in its footer
//     is idle again                    <-------   SIGUSR1, or exit status 9 if it cannot start
#pragma once

#include <sys/types.h>

#include <list>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/frame.h"
#include "platform/toolkit/notifier.h"

namespace uilib {

inline constexpr int exit_failed_to_start = 9;

/// The arguments that a starter passes on to its tools: all but its name and the window options.
std::vector<std::string> spawn_setup(std::vector<std::string> arguments);

/// Tells the starter, if there is one, that this program is up. True when a signal was sent.
bool spawned(const std::vector<std::string>& arguments);

/// Starts a program along PATH without the protocol. A failure is told on standard error.
std::optional<pid_t> StartChild(const std::string& file, const std::vector<std::string>& arguments);

class Spawner {
 public:
  /// Takes the result of `spawn_setup`.
  explicit Spawner(std::vector<std::string> forwarded) : forwarded_(std::move(forwarded)) {}

  /// Starts a tool; `frame` is busy with "Starting <label>" until it answers or ends.
  void spawn(toolkit::Frame& frame, const std::string& path, const std::string& label);

 private:
  void begin_busy(toolkit::Frame& frame, const std::string& label);
  void end_busy();
  void watch(pid_t child);

  const std::vector<std::string> forwarded_;
  toolkit::Weak<toolkit::Frame> busy_frame_;
  pid_t awaited_child_ = 0;
  toolkit::Timer progress_;
  toolkit::SignalWatch answer_;
  std::list<toolkit::ChildWatch> children_;
};

}  // namespace uilib
