// The X windows of a canvas: one that is painted, inside one that clips it.
//
// The widget library destroys a window when it hides it, and a program must be able to keep its
// paint window's id. So these are our own, and wait under the root while their frame is down.
// They select no input, which therefore reaches the frame as if they were not there.
#pragma once

#include <FL/x.H>

#include <functional>

#include "platform/toolkit/canvas.h"

namespace toolkit::native {

class PaintWindow {
 public:
  explicit PaintWindow(std::optional<VisualKind> visual);
  PaintWindow(const PaintWindow&) = delete;
  PaintWindow& operator=(const PaintWindow&) = delete;
  ~PaintWindow();

  XId id() const { return paint_; }

  /// Shows `viewport` of the frame's window, or nothing without a frame.
  void show_in(XId frame_window, Rect viewport);
  /// The paint window's rectangle within the viewport.
  void place(Rect rect);
  void expose_all();

  void set_colormap(XId colormap);
  std::optional<std::vector<unsigned long>> allocate_colors(std::span<const Rgb> colors);

  std::function<void(Rect damage)> on_repaint;

 private:
  bool share_colors(std::span<const Rgb> colors);
  bool store_private_colors(std::span<const Rgb> colors);
  void release_colors();
  void announce_colormap() const;

  Visual* visual_;
  Colormap home_colormap_;  ///< The one the window started with.
  Colormap colormap_;
  Colormap private_colormap_ = None;
  std::vector<unsigned long> pixels_;
  ::Window clip_ = None;
  ::Window paint_ = None;
  ::Window frame_ = None;
};

/// False when the exposed window is no paint window.
bool repaint_canvas(const XExposeEvent& exposure);

}  // namespace toolkit::native
