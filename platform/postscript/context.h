// A PostScript interpreter that draws on one page raster: Ghostscript, run as a child process.
//
// What it is given is not trusted. It can read nothing but its own fonts and resources, write no
// file and run no command, and every wait for it ends at a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/deadline.h"
#include "platform/files.h"

namespace platform::postscript {

/// Whether Ghostscript can be run.
bool is_available();

/// Device space has its origin at the top left corner, and one unit to the pixel. A row holds red,
/// green and blue bytes, or for monochrome one bit a pixel, most significant first, set for black.
struct PageFormat {
  int width = 0;
  int height = 0;
  int dots_per_inch = 0;
  bool monochrome = false;

  std::size_t row_bytes() const { return monochrome ? (width + 7) / 8 : width * 3; }
};

/// Definitions last as long as the context. Once it has stopped running it ignores all requests.
class Context {
 public:
  enum class State {
    running,
    failed,  ///< After a PostScript error, or when the interpreter ended or died.
    timed_out,
  };

  /// Nothing when the interpreter cannot be started.
  static std::unique_ptr<Context> create(const PageFormat& format, std::chrono::seconds time_limit);
  Context(const PageFormat& format, pid_t interpreter, Descriptor input, Descriptor output);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context();

  /// How long all requests from now on may take together.
  void set_time_limit(std::chrono::seconds limit);

  /// Hands over program text, which may be cut anywhere. What it prints is dropped.
  void write(std::string_view program);

  /// Once all that was written has run, runs `question` and gives the integer it leaves.
  std::optional<std::int64_t> ask(std::string_view question);

  /// Once all that was written has run, brings `page` up to date. `showpage` is not needed for it.
  void fetch_page();

  /// The rows as last fetched, or as they stood at a PostScript error; empty before either.
  std::string_view page() const { return page_; }
  State state() const { return state_; }

 private:
  void request(std::string_view question, char kind);
  void exchange(std::string_view& unsent);
  void receive();
  bool take_reply();
  void stop(State reason);

  PageFormat format_;
  pid_t interpreter_;
  Descriptor input_;  // The interpreter's.
  Descriptor output_;
  std::string marker_;
  Deadline deadline_;
  State state_ = State::running;
  std::string received_;
  std::optional<std::int64_t> answer_;
  std::string page_;
};

}  // namespace platform::postscript
