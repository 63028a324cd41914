/*
 * Starts child processes with posix_spawnp and, in `run_command`, feeds and drains one over pipes
 * before reaping it. `start_child` puts together a SpawnPlan, the arguments and the environment;
 * whoever calls it directly has to reap the child with `wait_for_child`. In `converse` the loop
 * ends once `feed` and `drain` have closed their descriptors, or when poll itself fails. Failures
 * to start travel in errno until `run_command` stores them in its result.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/files.h"

namespace platform {
namespace {

// What posix_spawn does between fork and exec.
class SpawnPlan {
 public:
  explicit SpawnPlan(const Command& command) {
    posix_spawn_file_actions_init(&actions);
    redirect(command.input, STDIN_FILENO, O_RDONLY);
    redirect(command.output, STDOUT_FILENO, O_WRONLY);
    redirect(command.error, STDERR_FILENO, O_WRONLY);
    // The actions run in the order they were added. Closing earlier would take away the
    // descriptors that the redirections copy from.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (!command.directory.empty()) {
      posix_spawn_file_actions_addchdir_np(&actions, command.directory.c_str());
    }
    posix_spawnattr_init(&attributes);
    reset_signals_except(command.untouched_signals, command.own_process_group);
  }
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;
  ~SpawnPlan() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }

  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};

 private:
  void redirect(int source, int target, int access) {
    if (source == null_device) {
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", access, 0);
    } else if (source != inherited) {
      posix_spawn_file_actions_adddup2(&actions, source, target);
    }
  }

  void reset_signals_except(const std::vector<int>& untouched, bool own_group) {
    sigset_t signals;
    sigemptyset(&signals);
    // The child starts with no signal blocked, whatever the parent's mask is.
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    // Ignored signals stay ignored across exec, so leaving one out of the reset passes the
    // parent's choice on to the child.
    for (const int signal : untouched) sigdelset(&signals, signal);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (own_group) flags |= POSIX_SPAWN_SETPGROUP;  // The group's number is then the child's.
    posix_spawnattr_setflags(&attributes, flags);
  }
};

std::vector<char*> pointers_to(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  // The pointers lead into the strings, which must outlive them and stay unchanged.
  for (const auto& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  return pointers;
}

std::vector<char*> environment_with(const std::vector<std::string>& settings) {
  auto entries = pointers_to(settings);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    // The "=" belongs to the name, so a setting of "TMPDIR=" does not replace an inherited "TMP=".
    const auto name = text.substr(0, text.find('=') + 1);
    const auto replaces = [name](const std::string& setting) { return setting.starts_with(name); };
    if (std::ranges::none_of(settings, replaces)) entries.push_back(*entry);
  }
  entries.push_back(nullptr);
  return entries;
}

// Writes what the pipe has room for, discarding the SIGPIPE of a reader that has gone.
ssize_t write_quietly(int fd, std::string_view data) {
  sigset_t broken_pipe;
  sigset_t previous;
  sigemptyset(&broken_pipe);
  sigaddset(&broken_pipe, SIGPIPE);
  // While blocked, a SIGPIPE from the write stays pending; sigtimedwait takes it away without
  // waiting, before the old mask returns.
  sigprocmask(SIG_BLOCK, &broken_pipe, &previous);
  const ssize_t count = ::write(fd, data.data(), data.size());
  // Kept because sigtimedwait sets errno too, and `feed` judges the write by it.
  const int cause = errno;
  const timespec at_once{};
  sigtimedwait(&broken_pipe, nullptr, &at_once);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = cause;
  return count;
}

bool is_lasting_failure(ssize_t count) { return count < 0 && errno != EINTR && errno != EAGAIN; }

void feed(Descriptor& to_child, std::string_view& input) {
  const ssize_t count = write_quietly(to_child.get(), input);
  if (count > 0) input.remove_prefix(count);
  // Closing is how the child learns that its input has ended. After a failure the unsent rest
  // stays in `input`, which `converse` reports as incomplete.
  if (input.empty() || is_lasting_failure(count)) to_child.close();
}

void drain(Descriptor& from_child, std::string& output) {
  constexpr std::size_t pipe_capacity = 65536;
  std::array<char, pipe_capacity> chunk;
  const ssize_t count = ::read(from_child.get(), chunk.data(), chunk.size());
  if (count > 0) output.append(chunk.data(), count);
  // A count of 0 means that no process holds the writing end any more.
  if (count == 0 || is_lasting_failure(count)) from_child.close();
}

// Feeds and drains together, or a child that answers while it reads would block us both.
void converse(Descriptor to_child, std::string_view input, Descriptor from_child,
              CommandResult& result) {
  // Poll promises some room, not enough for everything, so a blocking write could still hang.
  if (to_child) ::fcntl(to_child.get(), F_SETFL, O_NONBLOCK);
  while (to_child || from_child) {
    std::array<pollfd, 2> waits{{{to_child.get(), POLLOUT, 0}, {from_child.get(), POLLIN, 0}}};
    if (is_lasting_failure(::poll(waits.data(), waits.size(), -1))) break;
    // Any event counts, not just the one asked for: a hang-up or an error also has to reach `feed`
    // or `drain`, which then close their end.
    if (waits[0].revents != 0) feed(to_child, input);
    if (waits[1].revents != 0) drain(from_child, result.output);
  }
  // True once the pipe took everything, which does not show that the child read it.
  result.input_complete = input.empty();
}

}  // namespace

std::optional<pid_t> start_child(const Command& command) {
  if (command.arguments.empty()) {
    errno = EINVAL;
    return std::nullopt;
  }
  const SpawnPlan plan(command);
  const auto& program = command.program.empty() ? command.arguments.front() : command.program;
  auto arguments = pointers_to(command.arguments);
  arguments.push_back(nullptr);
  pid_t child = 0;
  // The temporary environment lives until the call returns, which is as long as it is needed.
  const int failure =
      ::posix_spawnp(&child, program.c_str(), &plan.actions, &plan.attributes, arguments.data(),
                     environment_with(command.environment).data());
  if (failure == 0) return child;
  // posix_spawnp returns its error instead of setting errno, where callers look for it.
  errno = failure;
  return std::nullopt;
}

std::optional<int> wait_for_child(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

bool ignores(int signal) {
  // With no new action given, sigaction just reports the current one.
  struct sigaction action {};
  return ::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

void end_by_signal(int signal) {
  // With a handler in place or the signal blocked, raising it would not end the process. The exit
  // at the bottom serves signals whose default action is harmless, such as SIGCHLD.
  std::signal(signal, SIG_DFL);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  std::_Exit(EXIT_FAILURE);
}

std::optional<int> CommandResult::exit_code() const {
  // A child killed by a signal has no exit code.
  if (!WIFEXITED(wait_status)) return std::nullopt;
  return WEXITSTATUS(wait_status);
}

CommandResult run_command(Command command, std::optional<std::string_view> input, Output output) {
  // An empty Pipe stands for a side that is not wanted, while an empty optional means that making
  // one failed.
  auto to_child = input ? make_pipe() : Pipe{};
  auto from_child = output == Output::captured ? make_pipe() : Pipe{};
  if (!to_child || !from_child) return {.start_error = errno};
  if (to_child->read_end) command.input = to_child->read_end.get();
  if (from_child->write_end) command.output = from_child->write_end.get();

  const auto child = start_child(command);
  if (!child) return {.start_error = errno};
  // The child has its own copies. If ours stayed open, `drain` would never see the end of the
  // output, and writing to a child that has gone would not fail.
  to_child->read_end.close();
  from_child->write_end.close();

  CommandResult result;
  converse(std::move(to_child->write_end), input.value_or(""), std::move(from_child->read_end),
           result);
  // Waiting comes after the conversation, since a child stuck on a full pipe would not exit. The
  // -1 for a failed wait does not count as a normal exit, so `exit_code` gives nothing.
  result.wait_status = wait_for_child(*child).value_or(-1);
  return result;
}

}  // namespace platform
