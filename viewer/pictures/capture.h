// Takes a picture of a rectangle of the screen in its true colours, even when the windows in it
// have different visuals and colormaps.
#pragma once

#include <optional>
#include <vector>

#include "viewer/pictures/image.h"

struct _XDisplay;

namespace viewer {

/// In the root window's coordinates.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const ScreenArea&) const = default;
};

/// Notes the windows that show in an area when it is made. They must still be there when it is
/// read.
class WindowCapture {
 public:
  using XId = unsigned long;

  /// Of the window `top` and its descendants; `top` is the root window or one of its children.
  WindowCapture(_XDisplay* display, XId top, ScreenArea area);

  bool empty() const { return windows_.empty(); }
  /// The depth and the colormap of the top window.
  int mvDepth() const { return windows_.at(0).depth; }
  XId mvColormap() const { return windows_.at(0).colormap; }

  /// Whether a window that can be seen differs from the top one in depth, visual or colormap.
  bool mvIsMultiVis() const;

  /// A picture of depth 24, black where no window is. Nothing when the area is empty or too large.
  std::optional<pr_image> CreateImageFromImg() const;

 private:
  struct SeenWindow {
    XId id = 0;
    int depth = 0;
    XId visual = 0;
    XId colormap = 0;
    ScreenArea part;   // What its ancestors and the area leave of it.
    int origin_x = 0;  // Inside its border.
    int origin_y = 0;
  };

  void mvWalkTree(XId window, int parent_x, int parent_y, ScreenArea clip);
  void mvDoWindowsFrontToBack(pr_image& image) const;

  _XDisplay* display_;
  ScreenArea area_;
  std::vector<SeenWindow> windows_;  // From back to front.
};

}  // namespace viewer
