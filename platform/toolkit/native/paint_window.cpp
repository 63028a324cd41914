/*
 * Manages a canvas's nested pair of X windows, with their visual, colormap and colours. The outer
 * one moves between the root and a frame while the inner one keeps its id throughout, and a
 * file-level map leads an exposure from that id back to its object. Colours come from shared cells
 * if possible, otherwise from a private colormap, and `pixels_` holds the cells now in use.
 */
#include "platform/toolkit/native/paint_window.h"

#include <FL/Fl.H>

#include <map>

#include "platform/toolkit/native/session.h"
#include "platform/toolkit/native/views.h"

namespace toolkit::native {
namespace {

// Exposures name only the window.
std::map<XId, PaintWindow*> paint_windows;

::Window root() { return RootWindow(fl_display, fl_screen); }

// Multiplying by 0x101 repeats the byte, so 0 to 255 spreads over the full 16 bits: 255 * 257 =
// 65535, and 128 becomes 32896.
XColor x_color(Rgb color, unsigned long pixel = 0) {
  constexpr int to_16_bits = 0x101;
  const auto widened = [](int level) { return static_cast<unsigned short>(level * to_16_bits); };
  return {pixel, widened(color.red), widened(color.green), widened(color.blue),
          DoRed | DoGreen | DoBlue};
}

void move_and_resize(::Window window, Rect rect) {
  XMoveResizeWindow(fl_display, window, rect.x, rect.y, std::max(rect.width, 1),
                    std::max(rect.height, 1));
}

Rect rect_exposed_by(const XExposeEvent& event) {
  return {event.x, event.y, event.width, event.height};
}

}  // namespace

PaintWindow::PaintWindow(std::optional<VisualKind> wanted) {
  XVisualInfo info = *fl_visual;
  XVisualInfo match{};
  if (wanted && (wanted->depth != info.depth || wanted->visual_class != info.c_class) &&
      XMatchVisualInfo(fl_display, fl_screen, wanted->depth, wanted->visual_class, &match)) {
    info = match;
  }
  visual_ = info.visual;
  // A colormap belongs to one visual, so FLTK's can be shared only when the visuals match.
  // Otherwise one is created here, and the destructor frees it.
  colormap_ = home_colormap_ = visual_ == fl_visual->visual
                                   ? fl_colormap
                                   : XCreateColormap(fl_display, root(), visual_, AllocNone);

  // While it waits at the root it is no one's to manage: a window manager would carry out its moves
  // late, after it has gone into a frame and been given another size there.
  XSetWindowAttributes parked{.background_pixel = fl_xpixel(color::window),
                              .override_redirect = True};
  clip_ = XCreateWindow(fl_display, root(), 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                        CopyFromParent, CWBackPixel | CWOverrideRedirect, &parked);
  XSetWindowAttributes attributes{.event_mask = ExposureMask, .colormap = colormap_};
  // The border pixel is set, to zero, because X refuses a window whose depth differs from its
  // parent's if the border is left to be copied.
  paint_ = XCreateWindow(fl_display, clip_, 0, 0, 1, 1, 0, info.depth, InputOutput, visual_,
                         CWBorderPixel | CWEventMask | CWColormap, &attributes);
  XMapWindow(fl_display, paint_);
  paint_windows[paint_] = this;
}

PaintWindow::~PaintWindow() {
  paint_windows.erase(paint_);
  release_colors();
  XDestroyWindow(fl_display, clip_);
  if (home_colormap_ != fl_colormap) XFreeColormap(fl_display, home_colormap_);
}

void PaintWindow::show_in(XId frame_window, Rect viewport) {
  move_and_resize(clip_, viewport);
  if (std::exchange(frame_, frame_window) == frame_window) return;
  // X maps a mapped window again when it is reparented, which at the root would leave it on the
  // desktop; so it is unmapped first and mapped only inside a frame.
  XUnmapWindow(fl_display, clip_);
  XReparentWindow(fl_display, clip_, frame_ ? frame_ : root(), viewport.x, viewport.y);
  if (frame_) XMapWindow(fl_display, clip_);
  announce_colormap();
}

void PaintWindow::place(Rect rect) { move_and_resize(paint_, rect); }

// A width and height of 0 reach to the window's edges, and True asks for an Expose event, which
// comes back through repaint_canvas().
void PaintWindow::expose_all() { XClearArea(fl_display, paint_, 0, 0, 0, 0, True); }

void PaintWindow::set_colormap(XId colormap) {
  if (std::exchange(colormap_, colormap) == colormap) return;
  XSetWindowColormap(fl_display, paint_, colormap);
  announce_colormap();
}

void PaintWindow::announce_colormap() const {
  if (!frame_ || colormap_ == fl_colormap) return;
  ::Window by_priority[] = {paint_, frame_};
  XSetWMColormapWindows(fl_display, frame_, by_priority, std::size(by_priority));
  if (!has_window_manager()) XInstallColormap(fl_display, colormap_);
}

std::optional<std::vector<unsigned long>> PaintWindow::allocate_colors(
    std::span<const Rgb> colors) {
  // Back to the home colormap first, since release_colors() may free the private one that the
  // window is still using.
  set_colormap(home_colormap_);
  release_colors();
  if (share_colors(colors) || store_private_colors(colors)) return pixels_;
  return std::nullopt;
}

bool PaintWindow::share_colors(std::span<const Rgb> colors) {
  for (const Rgb color : colors) {
    XColor cell = x_color(color);
    if (!XAllocColor(fl_display, home_colormap_, &cell)) {
      // The cells obtained so far are given back, which also leaves `pixels_` empty for
      // store_private_colors().
      release_colors();
      return false;
    }
    pixels_.push_back(cell.pixel);
  }
  return true;
}

// The colours take the last cells, and the first keep the desktop's, so that little else changes.
bool PaintWindow::store_private_colors(std::span<const Rgb> colors) {
  // With 256 entries and 10 colours, `spare` is 246: pixels 0 to 245 are copied from the home
  // colormap and the colours become 246 to 255.
  const int spare = visual_->map_entries - static_cast<int>(colors.size());
  if (spare < 0 || (visual_->c_class != PseudoColor && visual_->c_class != GrayScale)) return false;
  std::vector<XColor> cells;
  for (int pixel = 0; pixel < spare; ++pixel) cells.push_back(x_color({}, pixel));
  XQueryColors(fl_display, home_colormap_, cells.data(), spare);
  for (const Rgb color : colors) {
    pixels_.push_back(cells.size());
    cells.push_back(x_color(color, pixels_.back()));
  }
  private_colormap_ = XCreateColormap(fl_display, root(), visual_, AllocAll);
  XStoreColors(fl_display, private_colormap_, cells.data(), static_cast<int>(cells.size()));
  set_colormap(private_colormap_);
  return true;
}

void PaintWindow::release_colors() {
  if (private_colormap_) {
    XFreeColormap(fl_display, std::exchange(private_colormap_, None));
  } else {
    // One at a time: a cell that was shared twice is freed twice.
    for (auto& pixel : pixels_) XFreeColors(fl_display, home_colormap_, &pixel, 1, 0);
  }
  pixels_.clear();
}

bool repaint_canvas(const XExposeEvent& exposure) {
  const auto found = paint_windows.find(exposure.window);
  if (found == paint_windows.end()) return false;
  Rect damage = rect_exposed_by(exposure);
  // Brings in the exposures the server has already sent, so the loop can merge them into one
  // rectangle and the handler runs once for them all.
  XSync(fl_display, False);
  for (XEvent next; XCheckTypedWindowEvent(fl_display, exposure.window, Expose, &next);) {
    damage = bounding(damage, rect_exposed_by(next.xexpose));
  }
  call(found->second->on_repaint, damage);
  return true;
}

}  // namespace toolkit::native
