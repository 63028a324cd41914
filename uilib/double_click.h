// Tells a double click on a list's row from two single ones.
#pragma once

#include <optional>

#include "platform/toolkit/defaults.h"
#include "platform/toolkit/list.h"

namespace uilib {

class DoubleClick {
 public:
  /// The time allowed is the user's "Brevant.MultiClickTimeout", in tenths of a second.
  explicit DoubleClick(const toolkit::Defaults& defaults);

  /// Notes a selection. True when it repeats the one before it in time.
  bool completes(int row, toolkit::EventTime time);
  /// The next selection starts afresh.
  void reset() { last_.reset(); }

 private:
  struct Click {
    int row;
    toolkit::EventTime time;
  };

  int allowed_tenths_;
  std::optional<Click> last_;
};

}  // namespace uilib
