// Messages in a frame's left footer. They are texts, not formats: see `platform::formatted`.
#pragma once

#include <string>

#include "platform/toolkit/application.h"
#include "platform/toolkit/frame.h"

namespace uilib {

/// Reports progress. It is on the screen at once, since work usually follows.
inline void msg(toolkit::Frame& frame, const std::string& text) {
  frame.set_left_footer(text);
  toolkit::flush();
}

/// Reports a refusal or an error, with the bell.
inline void flash(toolkit::Frame& frame, const std::string& text) {
  frame.bell();
  msg(frame, text);
}

/// Keeps a frame busy for as long as it lives.
class BusyScope {
 public:
  explicit BusyScope(toolkit::Frame& frame) : frame_(frame), was_busy_(frame.is_busy()) {
    frame_.set_busy(true);
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
  ~BusyScope() { frame_.set_busy(was_busy_); }

 private:
  toolkit::Frame& frame_;
  const bool was_busy_;
};

}  // namespace uilib
