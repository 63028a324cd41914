// Times short commands by turns, so that a change of the machine's speed moves them all alike. In
// each turn every command runs a few times in a row: the first run warms the caches up for it, as a
// command that runs again and again finds them, and the others are timed. Each turn begins with the
// next command of the list. Prints a line per turn with the median seconds of each command's timed
// runs, in the order given.
//
//   bench_turns TURNS RUNS COMMAND [ARGUMENT...] [';;' COMMAND [ARGUMENT...]]...
//
// The commands start without a shell, their output goes nowhere, and one that fails ends it all.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

constexpr std::string_view separator = ";;";

using Command = std::vector<char*>;

std::vector<Command> commands_of(int argc, char** argv) {
  std::vector<Command> commands(1);
  for (int at = 3; at < argc; ++at) {
    if (argv[at] == separator) {
      commands.emplace_back();
    } else {
      commands.back().push_back(argv[at]);
    }
  }
  for (Command& command : commands) command.push_back(nullptr);
  return commands;
}

// The seconds that it ran, or nothing when it could not start or failed.
std::optional<double> run_once(const Command& command, int nowhere) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_adddup2(&actions, nowhere, descriptor);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int failed = posix_spawnp(&child, command.front(), &actions, nullptr,
                                  const_cast<char* const*>(command.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (failed != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median seconds of a command's timed runs after one to warm up, or nothing where a run failed.
std::optional<double> median_of_runs(const Command& command, int runs, int nowhere) {
  std::vector<double> seconds;
  for (int run = 0; run <= runs; ++run) {
    const std::optional<double> took = run_once(command, nowhere);
    if (!took) return std::nullopt;
    if (run != 0) seconds.push_back(*took);
  }
  std::ranges::sort(seconds);
  const std::size_t middle = seconds.size() / 2;
  return seconds.size() % 2 != 0 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2;
}

std::optional<int> count_of(std::string_view text) {
  int count = 0;
  if (std::from_chars(text.begin(), text.end(), count).ec != std::errc{} || count < 1)
    return std::nullopt;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<int> turns = count_of(argc < 4 ? "" : argv[1]);
  const std::optional<int> runs = count_of(argc < 4 ? "" : argv[2]);
  if (!turns || !runs) {
    std::fputs("usage: bench_turns TURNS RUNS COMMAND [ARGUMENT...] [';;' COMMAND...]...\n",
               stderr);
    return 2;
  }
  const std::vector<Command> commands = commands_of(argc, argv);
  const int nowhere = open("/dev/null", O_RDWR | O_CLOEXEC);
  std::vector<double> seconds(commands.size());
  for (int turn = 0; turn < *turns; ++turn) {
    for (std::size_t step = 0; step < commands.size(); ++step) {
      const std::size_t which = (static_cast<std::size_t>(turn) + step) % commands.size();
      const std::optional<double> took = median_of_runs(commands[which], *runs, nowhere);
      if (!took) {
        std::fprintf(stderr, "bench_turns: %s failed\n", commands[which].front());
        return 1;
      }
      seconds[which] = *took;
    }
    for (std::size_t which = 0; which < seconds.size(); ++which)
      std::printf(which == 0 ? "%.6f" : " %.6f", seconds[which]);
    std::printf("\n");
  }
  return 0;
}
