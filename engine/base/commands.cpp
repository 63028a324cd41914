/*
 * Starts a program, through a shell or directly, and reports how it ended. zrutst joins the
 * command line and either replaces this process or forks; either way become takes the last steps
 * and returns only after a failed exec. A forked child hands that failure back in its exit status,
 * which a waiting zrutst turns into an engine error again. During the wait WaitingSignals changes
 * how the process treats three signals, and running_child tells the handler where to send SIGTERM.
 */
#include "engine/base/commands.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "engine/base/paths.h"
#include "engine/base/search_lists.h"
#include "engine/base/signals.h"
#include "engine/base/text.h"
#include "platform/process.h"

namespace orvex {
namespace {

constexpr Site run_site{394};

constexpr std::size_t most_words = 64;
constexpr int last_closed_descriptor = 63;
// A child that cannot start its program exits with this bit and the engine error.
constexpr int not_started_bit = 0x80;
constexpr const char* default_shell = "/bin/sh";

volatile std::sig_atomic_t running_child = 0;

// The guard matters, because kill with process id 0 would signal the whole process group.
void pass_on_termination(int signal) {
  if (running_child > 0) ::kill(running_child, signal);
}

// The signal handling of a parent that waits.
class WaitingSignals {
 public:
  explicit WaitingSignals(pid_t child) {
    running_child = child;
    zrsinstl(SIGTERM, &termination_, pass_on_termination);
    // A terminal sends this and SIGQUIT to parent and child alike; the parent ignores them so that
    // it lives to collect the status.
    zrsinstl(SIGINT, &interrupt_, SIG_IGN);
    zrsinstl(SIGQUIT, &quit_, SIG_IGN);
  }
  WaitingSignals(const WaitingSignals&) = delete;
  WaitingSignals& operator=(const WaitingSignals&) = delete;
  ~WaitingSignals() {
    ::sigaction(SIGINT, &interrupt_, nullptr);
    ::sigaction(SIGQUIT, &quit_, nullptr);
    ::sigaction(SIGTERM, &termination_, nullptr);
    running_child = 0;
  }

 private:
  Disposition termination_{};
  Disposition interrupt_{};
  Disposition quit_{};
};

void execute(const std::string& file, std::vector<std::string> words) {
  std::vector<char*> pointers;
  for (auto& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  ::execvp(file.c_str(), pointers.data());
}

void execute_shell(const std::string& shell, const std::string& line) {
  // The shell is given its bare name: /bin/sh becomes sh, and a name without a slash stays whole,
  // as npos + 1 is 0.
  std::vector<std::string> words{shell.substr(shell.rfind('/') + 1)};
  if (!line.empty()) words.insert(words.end(), {"-c", line});
  execute(shell, words);
}

void execute_in_shell(const std::string& line, Flags<Run> how) {
  if (line.empty() && ::isatty(STDERR_FILENO) == 0) {
    ::dup2(::open("/dev/tty", O_WRONLY | O_CLOEXEC), STDERR_FILENO);
  }
  // Each call returns only on failure, so these form a chain: a user shell that cannot start gives
  // way to the next one.
  if (how.has(Run::user_shell)) execute_shell(zrugenv("SHELL").value_or(default_shell), line);
  if (how.has(Run::c_shell)) execute_shell("/bin/csh", line);
  execute_shell(default_shell, line);
}

void execute_directly(ZRAPIH* api, std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  while (const std::size_t used = words.size() < most_words ? zrugtokn(line, word, " \t") : 0) {
    words.push_back(word);
    line.remove_prefix(used);
  }
  if (words.empty()) words.emplace_back();
  execute(words.front(), words);
  // The search may change errno; if it finds nothing, the reason reported is that of the first
  // attempt.
  const int cause = errno;
  std::string path;
  const int searched =
      has_search_lists(api)
          ? zrusfsch(api, words.front(), SearchKind::directories, path)
          : zrutfi(api, words.front(), zrufullp(SearchKind::directories).value_or(""), path);
  errno = cause;
  if (searched == 0) execute(path, words);
}

Error start_error(int system_error) {
  if (system_error == ENOENT || system_error == ENOTDIR) return Error::not_found;
  if (system_error == EACCES) return Error::no_access;
  return system_error == ENOMEM ? Error::no_memory : Error::system_call;
}

bool uses_shell(Flags<Run> how) {
  return how.has_any(Run::bourne_shell | Run::c_shell | Run::user_shell);
}

// Returns only when the program could not be started.
Error become(ZRAPIH* api, const std::string& line, Flags<Run> how,
             const std::function<void()>& prepare) {
  if (!how.has(Run::light)) {
    ::close_range(STDERR_FILENO + 1, last_closed_descriptor, CLOSE_RANGE_CLOEXEC);
  }
  // Runs after the marking, so descriptors that it sets up with dup2 still reach the program.
  if (prepare) prepare();
  if (uses_shell(how)) {
    execute_in_shell(line, how);
  } else {
    execute_directly(api, line);
  }
  return start_error(errno);
}

}  // namespace

int zrutst(ZRAPIH* api, const std::string& program, const std::string& arguments, Flags<Run> how,
           const std::function<void()>& prepare) {
  if (program.empty() && !uses_shell(how)) return fail(api, Error::bad_argument, run_site);
  const std::string line = program + (program.empty() || arguments.empty() ? "" : " ") + arguments;
  if (how.has(Run::in_place)) return fail(api, become(api, line, how, prepare), run_site);

  const bool prepares_here = how.has(Run::light) && !how.has(Run::prepare_in_child);
  if (prepares_here && prepare) prepare();
  const pid_t child = ::fork();
  if (child < 0) return fail(api, Error::system_call, errno, run_site);
  // _exit skips the exit handlers and buffered output copied from the parent. Error numbers must
  // stay below 0x80 to fit beside the bit.
  if (child == 0) {
    ::_exit(not_started_bit + number_of(become(api, line, how, prepares_here ? nullptr : prepare)));
  }
  // The caller has to collect this child itself, and a failed start shows only in its exit status.
  if (how.has(Run::no_wait)) return child;

  // Made after the fork, because ignored signals stay ignored across exec and the program would
  // inherit that.
  const WaitingSignals signals(child);
  const auto status = platform::wait_for_child(child);
  if (!status) return fail(api, Error::system_call, errno, run_site);
  if (!WIFEXITED(*status) || (WEXITSTATUS(*status) & not_started_bit) == 0) return *status;
  return fail(api, static_cast<Error>(WEXITSTATUS(*status) - not_started_bit), run_site);
}

}  // namespace orvex
