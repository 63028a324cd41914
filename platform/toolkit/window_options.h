// The command-line options that belong to the window system rather than to a program.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/geometry.h"

namespace toolkit {

/// What the user asked of the program's base frame.
struct WindowOptions {
  std::optional<Point> position;       ///< -Wp, -position
  std::optional<Size> size;            ///< -Ws, -size
  std::optional<Point> icon_position;  ///< -WP, -icon_position
  std::string geometry;                ///< -WG, -geometry
  std::string icon_image;              ///< -WI, -icon_image
  std::string icon_label;              ///< -WL, -icon_label
  bool iconic = false;                 ///< -Wi, -iconic; +Wi for the opposite
};

/// Removes the options and their values; the program's name and all else stay, in order.
WindowOptions take_window_options(std::vector<std::string>& arguments);

/// Likewise for -display and -Wr.
std::optional<std::string> take_display_option(std::vector<std::string>& arguments);

}  // namespace toolkit
