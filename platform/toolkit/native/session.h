// What the frames of a program share through its one connection to the display.
#pragma once

#include "platform/toolkit/application.h"
#include "platform/toolkit/window_options.h"

namespace toolkit::native {

struct Session {
  ErrorHooks hooks;
  Defaults defaults;
  SizeClass size_class = SizeClass::medium;
  /// Until the first base frame to be shown has taken them.
  std::optional<WindowOptions> window_options;
  bool publishes_outlines = false;
};

Session& session();

/// Without one, frames hand the keyboard and the colormaps around themselves.
bool has_window_manager();

}  // namespace toolkit::native
