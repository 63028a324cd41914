#include "viewer/views/page_canvas.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "platform/toolkit/application.h"

namespace viewer {
namespace {

using toolkit::Point;
using toolkit::PointerEvent;
using toolkit::Rect;
using toolkit::VisualKind;
using toolkit::x_display;

constexpr int pixels_per_notch = 60;
constexpr int indexed_depth = 8;
constexpr int true_colour_depth = 24;

// From white to black, for the pixel values 0, 8, 16 and so on.
constexpr std::array<unsigned short, 17> antialiasing_levels{
    0xFF00, 0xF900, 0xF200, 0xEB00, 0xE400, 0xDC00, 0xD400, 0xCB00, 0xC200,
    0xB700, 0xAC00, 0xA000, 0x9300, 0x8300, 0x6F00, 0x5400, 0x0000};
constexpr unsigned long antialiasing_step = 8;

bool screen_has_depth(int depth) {
  XVisualInfo wanted{.screen = DefaultScreen(x_display()), .depth = depth};
  int count = 0;
  XFree(XGetVisualInfo(x_display(), VisualScreenMask | VisualDepthMask, &wanted, &count));
  return count > 0;
}

// The window server brings its own fixed colours.
VisualKind server_visual(VisualKind screen) {
  const bool grey = screen.visual_class == StaticGray || screen.visual_class == GrayScale;
  const VisualKind preferred[] = {{indexed_depth, grey ? StaticGray : StaticColor},
                                  {true_colour_depth, TrueColor},
                                  {1, StaticGray}};
  // Sixteen colours are too few for it, so anything else that the screen has is better.
  const bool poor = screen.depth == 4;
  for (const auto visual : preferred) {
    if (poor ? screen_has_depth(visual.depth) : screen.depth == visual.depth) return visual;
  }
  return {screen.depth, poor ? StaticGray : StaticColor};
}

VisualKind visual_for(RendererKind renderer) {
  const auto* screen = DefaultScreenOfDisplay(x_display());
  const VisualKind given{screen->root_depth, screen->root_visual->c_class};
  if (renderer == RendererKind::window_server) return server_visual(given);
  if (given.visual_class != TrueColor && given.visual_class != DirectColor) return given;
  return {given.depth, given.depth < true_colour_depth ? PseudoColor : TrueColor};
}

Colormap antialiasing_colormap(Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(x_display(), window, &attributes);
  const auto colormap = XCreateColormap(x_display(), window, attributes.visual, AllocAll);
  unsigned long pixel = 0;
  for (const auto level : antialiasing_levels) {
    XColor cell{pixel, level, level, level, DoRed | DoGreen | DoBlue};
    XStoreColor(x_display(), colormap, &cell);
    pixel += antialiasing_step;
  }
  return colormap;
}

// Moves one coordinate of the page no further than its edges allow, nor back if it is beyond them.
int scrolled(int origin, int change, int page, int view) {
  return std::clamp(origin + change, std::min({origin, view - page, 0}), std::max(origin, 0));
}

}  // namespace

PageCanvas::PageCanvas(toolkit::Frame& frame, RendererKind renderer, toolkit::KeyFilter on_key)
    : frame_(frame),
      on_key_(std::move(on_key)),
      canvas_(frame, options(visual_for(renderer), "psview:MainWindowInfo")),
      painter_(canvas_) {}

PageCanvas::~PageCanvas() {
  if (pixmap_ != None) XFreePixmap(x_display(), pixmap_);
}

toolkit::CanvasOptions PageCanvas::options(VisualKind visual, const char* help_key) {
  return {.shown = false,
          .help_key = help_key,
          .visual = visual,
          .on_repaint = [this](Rect damage) { repaint_proc(damage); },
          .on_key = on_key_,
          .on_pointer = [this](const PointerEvent& event) { canvas_event_proc(event); }};
}

void PageCanvas::copy_through(ServerRenderer& server,
                              std::function<void(const Trouble&)> on_trouble) {
  server_ = &server;
  on_trouble_ = std::move(on_trouble);
}

void PageCanvas::new_raster(const Paper& paper) {
  if (pixmap_ != None) XFreePixmap(x_display(), pixmap_);
  paper_ = paper;
  pixmap_ = XCreatePixmap(x_display(), canvas_.paint_window(), paper.pixw, paper.pixh,
                          paper.mono ? 1 : painter_.format().depth);
  const Pen eraser(pixmap_);
  eraser.fill(pixmap_, {0, 0, paper.pixw, paper.pixh});
  painter_.add_colors({black, white});
  // The window server must find the pixmap there.
  XSync(x_display(), False);
}

void PageCanvas::store(pr_image page) {
  const Rect all{0, 0, page.width, page.height};
  if (paper_.mono) {
    const Pen pen(pixmap_);
    pen.set_colours(1, 0);
    return put_bitmap(page, all, pixmap_, pen);
  }
  if (painter_.format().depth > indexed_depth) return painter_.put(page, all, pixmap_);
  auto reduced = gen_image(std::move(page), painter_.format(), {});
  if (!reduced) return;
  if (reduced->is_indexed()) {
    // The page's surroundings are black even when nothing on it is.
    if (reduced->colormap.size() < 1u << painter_.format().depth)
      reduced->colormap.push_back(black);
    painter_.add_colors(reduced->colormap);
  }
  painter_.put(*reduced, all, pixmap_);
}

void PageCanvas::recreate_AAcanvas(bool antialiased) {
  XVisualInfo visual{};
  const bool possible = painter_.format().depth == indexed_depth &&
                        XMatchVisualInfo(x_display(), DefaultScreen(x_display()), indexed_depth,
                                         PseudoColor, &visual);
  if (!possible || antialiased == showing_twin_) return;
  if (!twin_) {
    twin_.emplace(frame_, options({indexed_depth, PseudoColor}, "plenar:MainWindowInfo"));
    twin_->set_colormap(antialiasing_colormap(twin_->paint_window()));
  }
  const bool shown = is_shown();
  set_shown(false);
  showing_twin_ = antialiased;
  set_shown(shown);
  XSync(x_display(), False);
}

int PageCanvas::antialiasing_factor() const {
  return server_ != nullptr ? server_->antialiasing_factor() : 0;
}

Rect PageCanvas::page_rect() const {
  const int factor = std::max(antialiasing_factor(), 1);
  return {origin_.x, origin_.y, paper_.pixw / factor, paper_.pixh / factor};
}

// The parts of the view that the page leaves free.
std::vector<Rect> PageCanvas::surroundings() const {
  const auto [width, height] = current().view_size();
  const auto page = page_rect();
  std::vector<Rect> strips{{0, 0, width, page.y},
                           {0, page.bottom(), width, height - page.bottom()},
                           {0, 0, page.x, height},
                           {page.right(), 0, width - page.right(), height}};
  std::erase_if(strips, [](Rect strip) { return strip.width <= 0 || strip.height <= 0; });
  return strips;
}

void PageCanvas::move_page(Point origin) {
  origin_ = origin;
  update_page();
}

void PageCanvas::update_page() {
  if (!is_shown()) return;
  if (antialiasing_factor() > 0) return report(server_->copy_page(origin_, surroundings()));
  copy_raster();
}

void PageCanvas::copy_raster() {
  const auto& pen = painter_.pen();
  for (const auto strip : surroundings()) pen.fill(window(), strip);
  if (pixmap_ == None) return;
  const auto [x, y, width, height] = page_rect();
  if (paper_.mono) {
    XCopyPlane(x_display(), pixmap_, window(), pen.get(), 0, 0, width, height, x, y, 1);
  } else {
    XCopyArea(x_display(), pixmap_, window(), pen.get(), 0, 0, width, height, x, y);
  }
}

void PageCanvas::repaint_proc(Rect damage) {
  if (antialiasing_factor() > 0) return report(server_->repaint(origin_, damage));
  XRectangle clip{static_cast<short>(damage.x), static_cast<short>(damage.y),
                  static_cast<unsigned short>(damage.width),
                  static_cast<unsigned short>(damage.height)};
  XSetClipRectangles(x_display(), painter_.pen().get(), 0, 0, &clip, 1, Unsorted);
  copy_raster();
  XSetClipMask(x_display(), painter_.pen().get(), None);
}

void PageCanvas::canvas_event_proc(const PointerEvent& event) {
  using enum PointerEvent::Kind;
  if (event.kind == wheel) return scroll(event.wheel);
  // The last movement of a quick drag shows only in where the button is released.
  const auto previous = std::exchange(pointer_, event.position);
  if (event.button == toolkit::MouseButton::left && event.kind != press) {
    move_page(origin_ + (pointer_ - previous));
  } else if (event.button == toolkit::MouseButton::middle) {
    // The pointer is as far into the page as it is into the view.
    const auto view = current().view_size();
    move_page(pointer_ - Point{pointer_.x * page_rect().width / view.width,
                               pointer_.y * page_rect().height / view.height});
  }
}

void PageCanvas::scroll(Point notches) {
  const auto view = current().view_size();
  move_page({scrolled(origin_.x, -notches.x * pixels_per_notch, page_rect().width, view.width),
             scrolled(origin_.y, -notches.y * pixels_per_notch, page_rect().height, view.height)});
}

void PageCanvas::report(Outcome outcome) const {
  if (outcome != nullptr) on_trouble_(*outcome);
}

}  // namespace viewer
