// The popup that F1 opens.
#pragma once

#include <string>

#include "platform/toolkit/text_view.h"

namespace toolkit::native {

class SpotHelp {
 public:
  explicit SpotHelp(Frame& owner);

  void show(const std::string& key);

 private:
  Frame& owner_;
  Frame frame_;
  TextView view_;
};

}  // namespace toolkit::native
