// The trace that the filter "chtml" keeps of its every step.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace orvex {

/// Where the context's traces go.
struct HtmlTraceFile {
  std::string path = "/tmp/xlog";
};

/// The trace holds document text and its name is shared, so it is kept only in a regular file that
/// is the user's own.
class HtmlTrace {
 public:
  explicit HtmlTrace(const std::string& path);
  HtmlTrace(const HtmlTrace&) = delete;
  ~HtmlTrace();

  /// Adds a line.
  void debug(std::string_view text);

  /// Traces the entry into a step now, and the exit when it goes out of scope.
  class Step {
   public:
    Step(HtmlTrace& trace, std::string_view entered, std::string_view exited)
        : trace_(trace), exited_(exited) {
      trace.debug(entered);
    }
    Step(const Step&) = delete;
    ~Step() { trace_.debug(exited_); }

   private:
    HtmlTrace& trace_;
    std::string_view exited_;
  };

 private:
  void write_out();

  platform::Descriptor file_;
  std::string waiting_;
};

}  // namespace orvex
