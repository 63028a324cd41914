/*
 * Starts tools from a window and keeps that window's frame busy until the tool answers. The
 * starter puts its own pid after `-syncpid`; the tool hands its arguments to `spawned`, which
 * sends SIGUSR1 back. One frame at a time is busy, and the signal, the child's exit and a failed
 * start all release it through `end_busy`.
 */
#include "uilib/spawn.h"

#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstring>
#include <iostream>

#include "platform/process.h"
#include "platform/text.h"
#include "platform/toolkit/window_options.h"
#include "platform/translate.h"
#include "uilib/footer.h"

namespace uilib {
namespace {

using namespace std::chrono_literals;
using platform::translate;

constexpr char sync_option[] = "-syncpid";
constexpr std::size_t longest_progress_text = 79;

}  // namespace

std::vector<std::string> spawn_setup(std::vector<std::string> arguments) {
  toolkit::take_window_options(arguments);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

bool spawned(const std::vector<std::string>& arguments) {
  if (arguments.size() <= 2 || arguments[1] != sync_option) return false;
  const char* end = arguments[2].data() + arguments[2].size();
  // An empty argument, or a number too big for `pid_t`, leaves this at 0 although parsing stops at
  // the end of the text, so the sign test is what turns both down.
  pid_t starter = 0;
  // To `kill`, zero and negative numbers stand for whole groups of processes.
  if (std::from_chars(arguments[2].data(), end, starter).ptr != end || starter <= 0) return false;
  return ::kill(starter, SIGUSR1) == 0;
}

std::optional<pid_t> StartChild(const std::string& file,
                                const std::vector<std::string>& arguments) {
  const auto child = platform::start_child(
      {.arguments = arguments, .program = file, .input = platform::inherited});
  if (child) return child;
  // Copied before the stream output below can change `errno`.
  const int cause = errno;
  std::cerr << "Can't run '" << file << "': " << std::strerror(cause) << '\n';
  if (cause == ENOENT) std::cerr << "Is " << file << " defined in your PATH?\n";
  return std::nullopt;
}

void Spawner::spawn(toolkit::Frame& frame, const std::string& path, const std::string& label) {
  begin_busy(frame, label);
  // "/opt/bin/tool" gives "tool". Without a slash `rfind` gives `npos`, which plus one wraps to 0
  // and keeps the whole path.
  std::vector<std::string> arguments{path.substr(path.rfind('/') + 1), sync_option,
                                     std::to_string(::getpid())};
  arguments.insert(arguments.end(), forwarded_.begin(), forwarded_.end());
  const auto child = platform::start_child(
      {.arguments = arguments, .program = path, .input = platform::inherited});
  if (child) {
    watch(*child);
    return;
  }
  // Read before `end_busy`, whose calls may change `errno`.
  const bool out_of_processes = errno == EAGAIN || errno == ENOMEM;
  end_busy();
  flash(frame, out_of_processes ? translate("Couldn't fork a new process!")
                                : translate("Couldn't exec a new process!"));
}

void Spawner::begin_busy(toolkit::Frame& frame, const std::string& label) {
  if (busy_frame_) std::cout << translate("Frame is already busy...\n") << std::flush;
  // Nothing else would ever release a frame that is no longer the busy one.
  end_busy();
  busy_frame_ = &frame;
  frame.set_busy(true);
  const auto starting = platform::formatted(translate("Starting %s"), label.c_str());
  msg(frame, starting);
  progress_.repeat(5ms, 1s, [this, starting] {
    if (!busy_frame_) return;
    // The dots are added to what the footer shows now; once that has 79 characters, the line
    // starts again from "Starting".
    const auto shown = busy_frame_->left_footer();
    busy_frame_->set_left_footer((shown.size() < longest_progress_text ? shown : starting) + ".");
  });
  answer_.start(SIGUSR1, [this] { end_busy(); });
}

void Spawner::end_busy() {
  progress_.cancel();
  if (!busy_frame_) return;
  busy_frame_->set_busy(false);
  busy_frame_->set_left_footer("");
  busy_frame_->set_right_footer("");
  busy_frame_ = nullptr;
}

void Spawner::watch(pid_t child) {
  awaited_child_ = child;
  children_.remove_if([](const auto& earlier) { return !earlier.is_active(); });
  children_.emplace_back().start(child, [this, child](int status) {
    const bool failed_to_start = WIFEXITED(status) && WEXITSTATUS(status) == exit_failed_to_start;
    // The normal end of an earlier tool must not release a frame that waits for the latest one.
    if (child == awaited_child_ || failed_to_start) end_busy();
  });
}

}  // namespace uilib
