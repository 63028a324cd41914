/*
 * Formats debug lines into a per-process file that is created when the first line is due; open()
 * reports the outcome on stderr.
 */
#include "gui/core/debug_log.h"

#include <cstdio>

#include "gui/core/spool.h"
#include "platform/text.h"

namespace gui {

void DebugLog::dbgprintf(const char* format, ...) {
  if (wanted_ && !file_) open();
  if (!file_) return;
  std::va_list values;
  va_start(values, format);
  platform::write_fully(file_.get(), platform::formatted_list(format, values));
  va_end(values);
}

void DebugLog::open() {
  const auto path = process_file("search_log");
  file_ = platform::create_afresh(path);
  // Cleared after a failure, so that dbgprintf neither tries nor complains again.
  wanted_ = bool(file_);
  std::fprintf(
      stderr,
      file_ ? "quaesta: logging to file \"%s\".\n" : "quaesta: can't open log file \"%s\".\n",
      path.c_str());
}

}  // namespace gui
