// The log that option -debug asks for: /tmp/search_log.<pid>.
#pragma once

#include "platform/files.h"

namespace gui {

class DebugLog {
 public:
  explicit DebugLog(bool enabled = false) : wanted_(enabled) {}

  /// The file is made for the first line; if that fails, the log stays silent.
  [[gnu::format(printf, 2, 3)]] void dbgprintf(const char* format, ...);

 private:
  void open();

  bool wanted_;
  platform::Descriptor file_;
};

}  // namespace gui
