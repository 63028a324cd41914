// A pane that the program paints itself, with Xlib, in an X window of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/toolkit/panel.h"

namespace toolkit {

/// The id of an X window or colormap.
using XId = unsigned long;

enum class MouseButton { left = 1, middle, right };

struct PointerEvent {
  enum class Kind { press, drag, release, wheel };

  Kind kind = Kind::press;
  MouseButton button = MouseButton::left;
  Point position;  ///< In the paint window.
  Point wheel;     ///< Notches to the right and downward.
};

struct VisualKind {
  int depth = 0;
  int visual_class = 0;  ///< As Xlib numbers them.
};

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

struct CanvasOptions {
  /// With scroll bars the paint window has the size that is set; without, that of the pane.
  bool scrollbars = false;
  Size size{550, 250};  ///< What it wants; it fills the frame all the same.
  bool shown = true;
  std::string help_key;
  /// The screen's default is taken when this is not given, or the screen does not have it.
  std::optional<VisualKind> visual;
  /// Gets the bounding box of all exposures that were waiting, in the paint window.
  std::function<void(Rect damage)> on_repaint;
  KeyFilter on_key;
  /// The wheel is reported only by a canvas without scroll bars.
  std::function<void(const PointerEvent&)> on_pointer;
};

class Canvas : public Pane {
 public:
  Canvas(Frame& frame, CanvasOptions options);
  ~Canvas() override;

  /// The same for the canvas's whole life, whether or not the frame is shown. It has no
  /// background: the program paints all of it. XGetWindowAttributes tells its visual and colormap.
  XId paint_window() const;
  Size paint_size() const;
  /// X limits each side to 32767.
  void set_paint_size(Size size);
  /// How much of the paint window can be seen at once.
  Size view_size() const;
  void scroll_to_start();

  /// Has `on_repaint` called for all that can be seen.
  void repaint();
  void focus();

  /// Gives the paint window a colormap and tells the window manager (WM_COLORMAP_WINDOWS).
  void set_colormap(XId colormap);
  /// The pixel value of each colour, in place of those allocated before. The colours are shared
  /// with the desktop if they fit, else put in a colormap of the canvas's own. Nothing when even
  /// that cannot hold them.
  std::optional<std::vector<unsigned long>> allocate_colors(std::span<const Rgb> colors);
};

}  // namespace toolkit
