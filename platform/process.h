// Child processes, started from an argument vector and never through a shell.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Values for a child's standard descriptors, beside a descriptor of the parent.
inline constexpr int inherited = -1;
inline constexpr int null_device = -2;

/// A child starts with default signal handling, an empty signal mask and only descriptors 0 to 2.
struct Command {
  std::vector<std::string> arguments;  ///< The first is the name the child sees as its own.
  std::string program{};  ///< Empty: the first argument. Without a slash it is sought along PATH.
  int input = null_device;
  int output = inherited;
  int error = inherited;
  std::string directory{};                 ///< Empty: the parent's.
  std::vector<std::string> environment{};  ///< "NAME=value", over the parent's.
  std::vector<int> untouched_signals{};    ///< Those that stay ignored if the parent ignores them.
  bool own_process_group = false;          ///< Leads a group of its own, as a shell's job does.
};

/// Nothing, with errno set, when the program could not be started.
std::optional<pid_t> start_child(const Command& command);

/// Waits for this child alone. The status is as from waitpid.
std::optional<int> wait_for_child(pid_t child);

struct CommandResult {
  int start_error = 0;          ///< The errno that kept the program from starting.
  bool input_complete = false;  ///< All the input was written.
  int wait_status = -1;
  std::string output;

  bool started() const { return start_error == 0; }
  /// Nothing when the child did not start or a signal ended it.
  std::optional<int> exit_code() const;
  bool succeeded() const { return input_complete && exit_code() == 0; }
};

enum class Output { as_commanded, captured };

/// Whether this process ignores the signal, as its parent may have had it do.
bool ignores(int signal);

/// Ends the process by the signal's default action, as if nothing had caught it.
[[noreturn]] void end_by_signal(int signal);

/// Runs a command to its end. `input`, when given, is its standard input. A child that stops
/// reading does not raise SIGPIPE in the caller.
CommandResult run_command(Command command, std::optional<std::string_view> input = std::nullopt,
                          Output output = Output::as_commanded);

}  // namespace platform
