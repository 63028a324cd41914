/*
 * Opens the trace file, collects lines in memory and writes them out at 65536 bytes or on
 * destruction. A file that is refused or fails leaves an empty descriptor, and from then on lines
 * are dropped while the filter works on.
 */
#include "engine/index/filters/html_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {
namespace {

constexpr std::size_t buffer_size = 65536;
constexpr mode_t private_mode = 0600;

}  // namespace

// Without O_NONBLOCK a pipe planted under the name would hold the open up.
HtmlTrace::HtmlTrace(const std::string& path)
    : file_(platform::open_file(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK,
                                private_mode)) {
  struct stat status {};
  // The tests look at the opened descriptor, not at the name, which could be pointed elsewhere in
  // between.
  const bool is_own = file_ && ::fstat(file_.get(), &status) == 0 && S_ISREG(status.st_mode) &&
                      status.st_uid == ::geteuid() && status.st_nlink == 1;
  if (!is_own) file_ = {};
}

HtmlTrace::~HtmlTrace() { write_out(); }

void HtmlTrace::debug(std::string_view text) {
  if (!file_) return;
  waiting_.append(text) += '\n';
  if (waiting_.size() >= buffer_size) write_out();
}

void HtmlTrace::write_out() {
  if (file_ && !platform::write_fully(file_.get(), waiting_)) file_ = {};
  waiting_.clear();
}

}  // namespace orvex
