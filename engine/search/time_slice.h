// The time that one call to resume a search may take.
#pragma once

#include "engine/base/signals.h"

namespace orvex {

/// An alarm of that many milliseconds, 0 meaning a second; below 0, no alarm at all.
class TimeSlice {
 public:
  TimeSlice(ZRAPIH* api, int milliseconds)
      : api_(api),
        slot_(milliseconds < 0 ? -1
                               : zrusalrm(api, milliseconds == 0 ? default_slice : milliseconds)) {}
  TimeSlice(const TimeSlice&) = delete;
  TimeSlice& operator=(const TimeSlice&) = delete;
  ~TimeSlice() {
    if (slot_ >= 0) zrucalrm(api_, slot_);
  }

  bool is_over() const { return slot_ >= 0 && zrutalrm(api_, slot_) == 0; }

 private:
  static constexpr int default_slice = 1000;

  ZRAPIH* api_;
  int slot_;
};

}  // namespace orvex
