// Replies share the interpreter's standard output with whatever a document prints, so each begins
// with a random marker that the document does not know:
//
//   marker 'N' integer newline         the answer to a question
//   marker 'P' 0 newline rows          the page
//   marker 'E' 0 newline rows          the page when the job stopped; nothing follows
#include "platform/postscript/context.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <ctime>
#include <random>

#include "platform/process.h"

namespace platform::postscript {
namespace {

constexpr const char* interpreter_program = "gs";

constexpr char number_reply = 'N';
constexpr char page_reply = 'P';
constexpr char stop_reply = 'E';
constexpr std::size_t longest_reply_line = 64;

// Ghostscript runs nothing of its input until it has a full buffer of it.
constexpr std::size_t interpreter_buffer_size = 4096;

// Expects the marker, the page's height and the bytes in a row on the stack. The procedures are
// bound and reached through a name made of the marker, so no document's definitions disturb them.
constexpr std::string_view job_program = R"(
8 dict begin
  string /row exch def  /height exch def  /marker exch def
  /digits 32 string def
  /out (/dev/stdout) (w) file def
  << /EndPage { pop pop false } bind >> setpagedevice
  /device currentdevice def
  /begin_reply {  % integer kind
    //out //marker writestring  //out exch writestring
    //out exch //digits cvs writestring  //out (\n) writestring
  } bind def
  /send_page {  % kind
    0 exch //begin_reply exec
    0 1 //height 1 sub { //out //device 3 -1 roll //row copyscanlines writestring } for
    //out flushfile
  } bind def
  userdict marker cvn {  % [integer] kind
    dup (N) eq { //begin_reply exec //out flushfile } { //send_page exec } ifelse
  } bind put
  { currentfile cvx stopped clear (E) //send_page exec quit } bind
end exec
)";

Command interpreter_command(const PageFormat& format, int input, int output) {
  return {
      .arguments = {interpreter_program, "-q", "-dSAFER", "-dNOPAUSE", "-dNOPROMPT",
                    format.monochrome ? "-sDEVICE=pbmraw" : "-sDEVICE=ppmraw",
                    format.monochrome ? "-dTextAlphaBits=1" : "-dTextAlphaBits=4",
                    "-g" + std::to_string(format.width) + "x" + std::to_string(format.height),
                    "-r" + std::to_string(format.dots_per_inch), "-sOutputFile=/dev/null",
                    // The whole page in memory, not in bands that are drawn only at `showpage`.
                    "-dMaxBitmap=1g",
                    // Its own %stdout makes a system call for every few bytes of a page.
                    "--permit-file-write=/dev/stdout",
                    // Standard input, buffered: "-" reads it byte by byte.
                    "-_"},
      .input = input,
      .output = output,
      .error = null_device,
      .directory = "/",
      // -dSAFER leaves the temporary directory open to documents, so it gets one that cannot exist.
      .environment = {"TMPDIR=/dev/null/", "GS_OPTIONS="},
  };
}

std::string random_marker() {
  std::random_device random;
  return "Reply" + std::to_string(random()) + "x" + std::to_string(random());
}

// Our deadline dies with us. This ends a looping interpreter whose parent was killed.
void limit_processor_time(pid_t process, std::chrono::seconds more) {
  clockid_t clock{};
  timespec used{};
  rlimit limit{};
  if (::clock_getcpuclockid(process, &clock) != 0 || ::clock_gettime(clock, &used) != 0 ||
      ::prlimit(process, RLIMIT_CPU, nullptr, &limit) != 0) {
    return;
  }
  constexpr int slack_seconds = 3;
  limit.rlim_cur = std::min<rlim_t>(used.tv_sec + more.count() + slack_seconds, limit.rlim_max);
  ::prlimit(process, RLIMIT_CPU, &limit, nullptr);
  const rlimit no_core_file{};
  ::prlimit(process, RLIMIT_CORE, &no_core_file, nullptr);
}

}  // namespace

bool is_available() {
  return run_command({.arguments = {interpreter_program, "--version"},
                      .output = null_device,
                      .error = null_device})
      .succeeded();
}

std::unique_ptr<Context> Context::create(const PageFormat& format,
                                         std::chrono::seconds time_limit) {
  // The input is a socket because sending on one need neither block nor raise SIGPIPE.
  std::array<int, 2> ends{};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) return nullptr;
  Pipe input{Descriptor(ends[0]), Descriptor(ends[1])};
  auto output = make_pipe();
  if (!output) return nullptr;
  const auto interpreter =
      start_child(interpreter_command(format, input.read_end.get(), output->write_end.get()));
  if (!interpreter) return nullptr;

  auto context = std::make_unique<Context>(format, *interpreter, std::move(input.write_end),
                                           std::move(output->read_end));
  context->set_time_limit(time_limit);
  context->write("(" + context->marker_ + ") " + std::to_string(format.height) + " " +
                 std::to_string(format.row_bytes()) + std::string(job_program));
  return context;
}

Context::Context(const PageFormat& format, pid_t interpreter, Descriptor input, Descriptor output)
    : format_(format),
      interpreter_(interpreter),
      input_(std::move(input)),
      output_(std::move(output)),
      marker_(random_marker()) {}

Context::~Context() { stop(State::failed); }

void Context::set_time_limit(std::chrono::seconds limit) {
  deadline_ = Deadline::clock::now() + limit;
  if (state_ == State::running) limit_processor_time(interpreter_, limit);
}

void Context::write(std::string_view program) {
  while (state_ == State::running && !program.empty()) exchange(program);
}

std::optional<std::int64_t> Context::ask(std::string_view question) {
  request(question, number_reply);
  return state_ == State::running ? answer_ : std::nullopt;
}

void Context::fetch_page() { request("", page_reply); }

void Context::request(std::string_view question, char kind) {
  answer_.reset();
  write("\n" + std::string(question) + " (" + kind + ") " + marker_ + "\n" +
        std::string(interpreter_buffer_size, ' '));
  std::string_view nothing;
  while (state_ == State::running && !answer_) exchange(nothing);
}

// Reads while it writes, or a document that prints much would block both sides.
void Context::exchange(std::string_view& unsent) {
  std::array<pollfd, 2> waits{{{output_.get(), POLLIN, 0}, {input_.get(), POLLOUT, 0}}};
  if (!wait_until(std::span(waits).first(unsent.empty() ? 1 : 2), deadline_)) {
    return stop(State::timed_out);
  }
  if (waits[0].revents != 0) return receive();
  const auto count =
      ::send(input_.get(), unsent.data(), unsent.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  // An interpreter that has gone shows as the end of its output, after its last reply.
  if (count > 0) unsent.remove_prefix(count);
}

void Context::receive() {
  constexpr std::size_t chunk_size = 65536;
  std::array<char, chunk_size> chunk;
  const auto count = ::read(output_.get(), chunk.data(), chunk.size());
  if (count < 0 && errno == EINTR) return;
  if (count <= 0) return stop(State::failed);
  received_.append(chunk.data(), count);
  while (take_reply()) continue;
}

bool Context::take_reply() {
  const auto start = received_.find(marker_);
  if (start == std::string::npos) {
    // The tail may be the beginning of a marker.
    received_.erase(0, received_.size() - std::min(received_.size(), marker_.size()));
    return false;
  }
  received_.erase(0, start);
  const auto line_end = received_.find('\n');
  if (line_end == std::string::npos) {
    if (received_.size() > longest_reply_line) stop(State::failed);
    return false;
  }
  const char kind = received_[marker_.size()];
  const auto page_size = kind == number_reply ? 0 : format_.row_bytes() * format_.height;
  if (received_.size() <= line_end + page_size) return false;

  const auto digits = std::min(marker_.size() + 1, line_end);
  std::from_chars(&received_[digits], &received_[line_end], answer_.emplace(-1));
  if (page_size > 0) page_.assign(received_, line_end + 1, page_size);
  received_.erase(0, line_end + 1 + page_size);
  if (kind == stop_reply) stop(State::failed);
  return true;
}

void Context::stop(State reason) {
  if (state_ != State::running) return;
  state_ = reason;
  ::kill(interpreter_, SIGKILL);
  wait_for_child(interpreter_);
}

}  // namespace platform::postscript
