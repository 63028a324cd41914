// The PostScript page on the screen: the raster that a renderer fills, and the canvas in which the
// user pushes it around.
#pragma once

#include <functional>
#include <optional>

#include "viewer/postscript/server_renderer.h"
#include "viewer/views/painter.h"

namespace viewer {

enum class RendererKind { interpreter, window_server };

class PageCanvas : public PageSurface {
 public:
  PageCanvas(toolkit::Frame& frame, RendererKind renderer, toolkit::KeyFilter on_key);
  ~PageCanvas() override;

  /// Lets the window server copy the page to the window while it antialiases.
  void copy_through(ServerRenderer& server, std::function<void(const Trouble&)> on_trouble);

  void set_shown(bool shown) { current().set_shown(shown); }
  bool is_shown() const { return current().is_shown(); }
  void focus() { current().focus(); }

  /// Shows the raster where the page now is.
  void update_page();
  /// Shows it with its top left corner in the view's.
  void home_page() { move_page({}); }
  toolkit::Size raster_size() const { return {paper_.pixw, paper_.pixh}; }

  void new_raster(const Paper& paper) override;
  void store(pr_image page) override;
  unsigned long pixmap() const override { return pixmap_; }
  unsigned long window() const override { return current().paint_window(); }
  void recreate_AAcanvas(bool antialiased) override;

 private:
  toolkit::Canvas& current() { return showing_twin_ ? *twin_ : canvas_; }
  const toolkit::Canvas& current() const { return showing_twin_ ? *twin_ : canvas_; }
  toolkit::CanvasOptions options(toolkit::VisualKind visual, const char* help_key);

  int antialiasing_factor() const;
  toolkit::Rect page_rect() const;
  std::vector<toolkit::Rect> surroundings() const;
  void move_page(toolkit::Point origin);
  void copy_raster();
  void repaint_proc(toolkit::Rect damage);
  void canvas_event_proc(const toolkit::PointerEvent& event);
  void scroll(toolkit::Point notches);
  void report(Outcome outcome) const;

  toolkit::Frame& frame_;
  toolkit::KeyFilter on_key_;
  toolkit::Canvas canvas_;
  Painter painter_;
  std::optional<toolkit::Canvas> twin_;  // With the grey levels of antialiasing.
  bool showing_twin_ = false;
  ServerRenderer* server_ = nullptr;
  std::function<void(const Trouble&)> on_trouble_;
  Paper paper_;
  toolkit::XId pixmap_ = 0;
  toolkit::Point origin_;  // Of the page in the view.
  toolkit::Point pointer_;
};

}  // namespace viewer
