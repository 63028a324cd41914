/*
 * Shows an X window that the program paints, inside a pane that may have scroll bars. The view
 * lays an input area and the paint window over the same viewport and scrolls by moving the paint
 * window to a negative offset, so the scroll bars' values are the record of the position.
 * Scrolling by bar, wheel or key ends in scroll_by(), which clamps the position and then places
 * the window. Pointer events are read relative to the input area and reported in paint window
 * coordinates.
 */
#include "platform/toolkit/canvas.h"

#include "platform/toolkit/native/frame_window.h"
#include "platform/toolkit/native/paint_window.h"

namespace toolkit {
namespace {

using namespace native;

// The X protocol carries window positions as signed 16-bit numbers, so this limit also keeps the
// negative offsets of scroll_by() within range.
constexpr int largest_window_side = 32767;
constexpr int pixels_per_step = 40;

class CanvasView : public PaneView {
 public:
  // Members are initialised in the order of their declaration, so paint reads options.visual
  // before options_ takes the rest. The body must use options_, as options has been moved from.
  explicit CanvasView(CanvasOptions options) : paint(options.visual), options_(std::move(options)) {
    help_key = options_.help_key;
    wanted = options_.size;
    fills = true;
    box(FL_FLAT_BOX);
    paint.on_repaint = options_.on_repaint;
    add(area);
    area.on_event = [this](int event) { return handle_input(event); };
    across_.type(FL_HORIZONTAL);
    for (Fl_Scrollbar* scrollbar : {&across_, &down_}) {
      if (options_.scrollbars) add(scrollbar);
      style_scrollbar(*scrollbar);
      scrollbar->linesize(pixels_per_step);
      // The bar already holds its new value here, so a change of nothing just moves the paint
      // window to match. The cast relies on the bars being direct children of the view.
      scrollbar->callback(
          [](Fl_Widget* moved) { static_cast<CanvasView*>(moved->parent())->scroll_by({}); });
    }
    if (!options_.shown) hide();
  }

  Size paint_size() const { return options_.scrollbars ? paint_size_ : rect_of(area).size(); }

  void set_paint_size(Size size) {
    paint_size_ = {std::clamp(size.width, 1, largest_window_side),
                   std::clamp(size.height, 1, largest_window_side)};
    scroll_by({});
  }

  Point scrolled() const { return {across_.value(), down_.value()}; }

  void scroll_by(Point change) {
    const Size all = paint_size();
    const Point wanted_corner = scrolled() + change;
    // The last full view is the furthest position: with 300 of 1000 pixels seen, 680 and a step of
    // 40 give 720, which becomes 700, and the paint window goes to x = -700. Where everything
    // fits, max() makes the range 0 to 0.
    const auto set = [](Fl_Scrollbar& scrollbar, int first, int seen, int total) {
      scrollbar.value(std::clamp(first, 0, std::max(total - seen, 0)), seen, 0, total);
    };
    set(across_, wanted_corner.x, area.w(), all.width);
    set(down_, wanted_corner.y, area.h(), all.height);
    paint.place({-scrolled().x, -scrolled().y, all.width, all.height});
  }

  void attach(XId frame_window) override {
    const int bars = options_.scrollbars ? scrollbar_size : 0;
    // X refuses windows with a side of 0, so a frame too small for the bars still leaves one
    // pixel.
    const Rect viewport{x(), y(), std::max(w() - bars, 1), std::max(h() - bars, 1)};
    place(area, viewport);
    place(across_, {viewport.x, viewport.bottom(), viewport.width, scrollbar_size});
    place(down_, {viewport.right(), viewport.y, scrollbar_size, viewport.height});
    // The viewport may have grown, and the old position could now lie past the end.
    scroll_by({});
    paint.show_in(visible() ? frame_window : no_window, viewport);
  }

  void describe(Outline& outline) const override { outline.push_back(element(Role::canvas, area)); }

  PaintWindow paint;
  /// Lies under the paint window, and takes the input that passes through that.
  InputArea area;

 private:
  bool handle_input(int event) {
    switch (event) {
      case FL_PUSH:
        area.take_focus();
        return report(PointerEvent::Kind::press);
      case FL_DRAG:
        return report(PointerEvent::Kind::drag);
      case FL_RELEASE:
        // The library drops a movement that a release follows at once.
        if (pointer() != last_pointer_) report(PointerEvent::Kind::drag);
        return report(PointerEvent::Kind::release);
      case FL_MOUSEWHEEL:
        return Fl::event_inside(&area) && turn_wheel();
      case FL_KEYBOARD:
        // The program's filter comes first, and a key that it takes does not scroll.
        return call(options_.on_key, current_key()) || scroll_by_key();
      case FL_KEYUP:
        return call(options_.on_key, current_key(false));
      default:
        // FLTK gives the keyboard only to a widget that accepts FL_FOCUS.
        return event == FL_FOCUS || event == FL_UNFOCUS;
    }
  }

  Point pointer() const { return {Fl::event_x() - area.x(), Fl::event_y() - area.y()}; }

  bool report(PointerEvent::Kind kind) {
    if (kind == PointerEvent::Kind::press) button_ = static_cast<MouseButton>(Fl::event_button());
    last_pointer_ = pointer();
    // A press at (10, 20) in a view scrolled by (400, 0) is reported at (410, 20).
    call(options_.on_pointer,
         PointerEvent{kind, button_, pointer() + scrolled(), wheel_turn(kind)});
    return true;
  }

  static Point wheel_turn(PointerEvent::Kind kind = PointerEvent::Kind::wheel) {
    if (kind != PointerEvent::Kind::wheel) return {};
    return Fl::event_shift() ? Point{Fl::event_dy(), 0} : Point{Fl::event_dx(), Fl::event_dy()};
  }

  bool turn_wheel() {
    // With scroll bars the wheel is used up here, and the program hears nothing of it.
    if (!options_.scrollbars) return report(PointerEvent::Kind::wheel);
    scroll_by({wheel_turn().x * pixels_per_step, wheel_turn().y * pixels_per_step});
    return true;
  }

  bool scroll_by_key() {
    const std::pair<Key, Point> moves[] = {
        {Key::left, {-pixels_per_step, 0}}, {Key::right, {pixels_per_step, 0}},
        {Key::up, {0, -pixels_per_step}},   {Key::down, {0, pixels_per_step}},
        {Key::page_up, {0, -area.h()}},     {Key::page_down, {0, area.h()}}};
    for (const auto& [key, change] : moves) {
      if (!options_.scrollbars || key != current_key().key) continue;
      scroll_by(change);
      return true;
    }
    return false;
  }

  const CanvasOptions options_;
  Size paint_size_{1, 1};
  MouseButton button_ = MouseButton::left;
  Point last_pointer_;
  Fl_Scrollbar across_{0, 0, 1, 1};
  Fl_Scrollbar down_{0, 0, 1, 1};
};

}  // namespace

Canvas::Canvas(Frame& frame, CanvasOptions options)
    : Pane(frame, make_view<CanvasView>(std::move(options))) {}

// The view lingers, and exposures that are already on their way must not reach the program.
Canvas::~Canvas() { view_as<CanvasView>(*this).paint.on_repaint = nullptr; }

XId Canvas::paint_window() const { return view_as<CanvasView>(*this).paint.id(); }

Size Canvas::paint_size() const { return view_as<CanvasView>(*this).paint_size(); }

void Canvas::set_paint_size(Size size) { view_as<CanvasView>(*this).set_paint_size(size); }

Size Canvas::view_size() const { return rect_of(view_as<CanvasView>(*this).area).size(); }

void Canvas::scroll_to_start() {
  auto& canvas = view_as<CanvasView>(*this);
  canvas.scroll_by(Point() - canvas.scrolled());
}

void Canvas::repaint() { view_as<CanvasView>(*this).paint.expose_all(); }

void Canvas::focus() {
  if (FrameWindow* window = frame_window_of(view())) {
    window->give_keyboard_to(view_as<CanvasView>(*this).area);
  }
}

void Canvas::set_colormap(XId colormap) { view_as<CanvasView>(*this).paint.set_colormap(colormap); }

std::optional<std::vector<unsigned long>> Canvas::allocate_colors(std::span<const Rgb> colors) {
  return view_as<CanvasView>(*this).paint.allocate_colors(colors);
}

}  // namespace toolkit
