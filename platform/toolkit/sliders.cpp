/*
 * Shows a number as a coloured length on a groove and, for a slider, lets the user change it. A
 * slider's view is built around a Track, which turns pointer, wheel and keys into a value, redraws
 * its parent and calls the handler. A value set by the program skips that path: it is stored as
 * given, calls no handler, and is limited to the range just for placing the knob. A gauge limits
 * its value as soon as it is set.
 */
#include "platform/toolkit/sliders.h"

#include <cmath>

#include "platform/toolkit/native/views.h"

namespace toolkit {
namespace {

using namespace native;

// A groove across the rectangle, coloured from its left end for `filled` pixels.
void draw_groove(Rect rect, int thickness, int filled, bool active) {
  const Rect groove = inset(rect, 0, (rect.height - thickness) / 2);
  const Fl_Color ink = active ? color::accent : color::edge;
  draw_plate(groove, color::line, color::line);
  // A fill of one or two pixels is left out, as at the minimum, where Track::draw() asks for one.
  if (filled > 2) draw_plate({groove.x, groove.y, filled, groove.height}, ink, ink);
}

class Track : public Fl_Widget {
 public:
  static constexpr int knob_width = 10;

  // A maximum at or below the minimum becomes minimum + 1. Otherwise steps_per_pixel() could be 0,
  // and draw() divides by it.
  explicit Track(const SliderOptions& options)
      : Fl_Widget(0, 0, 1, 1),
        value(options.value),
        minimum_(options.minimum),
        maximum_(std::max(options.maximum, options.minimum + 1)),
        on_move_(options.on_move) {}

  int value;

 private:
  int handle(int event) override {
    switch (event) {
      case FL_PUSH:
        take_focus();
        [[fallthrough]];
      case FL_DRAG:
      case FL_RELEASE:
        return move_to(value_at(Fl::event_x()));
      case FL_MOUSEWHEEL:
        // The library also offers the wheel to widgets that are not under the pointer, hence the
        // test. Scrolling up gives a negative dy and so raises the value.
        return Fl::event_inside(this) && move_to(bounded(value) - Fl::event_dy());
      case FL_KEYBOARD:
        return move_by_key();
      case FL_FOCUS:
      case FL_UNFOCUS:
        redraw();
        return 1;
      default:
        return 0;
    }
  }

  bool move_by_key() {
    switch (current_key().key) {
      case Key::left:
        return move_to(bounded(value) - 1);
      case Key::right:
        return move_to(bounded(value) + 1);
      case Key::home:
        return move_to(minimum_);
      case Key::end:
        return move_to(maximum_);
      default:
        return false;
    }
  }

  // The old value is compared as it was stored: 150 in a range up to 100 becomes 100 and calls the
  // handler, while a second move to 100 does not. The parent is redrawn, not just the track,
  // because it draws the number. True either way, so the event counts as used.
  bool move_to(int wanted) {
    if (std::exchange(value, bounded(wanted)) == bounded(wanted)) return true;
    parent()->redraw();
    call(on_move_, value);
    return true;
  }

  int bounded(int wanted) const { return std::clamp(wanted, minimum_, maximum_); }
  double steps_per_pixel() const { return 1.0 * (maximum_ - minimum_) / (w() - knob_width); }
  // Puts the knob's middle under the pointer. With 100 pixels of travel for 0 to 200, a pixel is 2
  // steps: 25 pixels into the track gives (25 - 5) * 2 = 40, and draw() puts the knob's left edge
  // at 40 / 2 = 20. Results out of range are left to move_to().
  int value_at(int pointer_x) const {
    return minimum_ + std::lround((pointer_x - x() - knob_width / 2) * steps_per_pixel());
  }

  void draw() override {
    constexpr int groove_thickness = 4;
    constexpr int knob_margin = 4;
    const int offset = std::lround((bounded(value) - minimum_) / steps_per_pixel());
    fill(rect_of(*this), color::window);
    draw_groove(rect_of(*this), groove_thickness, offset + 1, active_r());
    draw_plate(inset({x() + offset, y(), knob_width, h()}, 0, knob_margin),
               Fl::focus() == this ? color::selection : color::field,
               active_r() ? color::accent : color::edge);
  }

  const int minimum_;
  const int maximum_;
  std::function<void(int)> on_move_;
};

class SliderView : public ItemView {
 public:
  // Members are set up in the order of their declaration, so track copies from the options before
  // options_ takes them by move. Declared the other way round, it would read what the move left
  // behind.
  explicit SliderView(SliderOptions options)
      : ItemView(options.label, options.position, options.help_key),
        track(options),
        options_(std::move(options)) {
    add(track);
  }

  void describe(Outline& outline) const override {
    outline.emplace_back(element(Role::slider, track)).value = std::to_string(track.value);
  }

  Track track;

 private:
  // From left to right: the value, the minimum, the track, the maximum.
  int value_room() const {
    return options_.shows_value ? room_for(options_.maximum) + Panel::item_gap : 0;
  }
  int range_room(int bound) const { return options_.shows_range ? room_for(bound) : 0; }
  static int room_for(int number) { return text_width(std::to_string(number)) + text_padding; }
  int track_width() const { return options_.length + Track::knob_width; }

  Size value_size() const override {
    return {
        value_room() + range_room(options_.minimum) + track_width() + range_room(options_.maximum),
        Item::height};
  }

  void place_value(Rect rect) override {
    const int left = rect.x + value_room() + range_room(options_.minimum);
    place(track, {left, rect.y, track_width(), rect.height});
  }

  void draw_label_and_decoration() override {
    ItemView::draw_label_and_decoration();
    Rect rect = value_rect();
    if (options_.shows_value) draw_text(std::to_string(track.value), rect, text_color(*this));
    if (!options_.shows_range) return;
    const Fl_Color ink = active_r() ? color::quiet_text : color::inactive_text;
    // Drawn before rect.x moves: the width is not reduced along with it, so the right edge would
    // end up too far right.
    draw_text(std::to_string(options_.maximum), rect, ink, FL_ALIGN_RIGHT);
    rect.x += value_room();
    draw_text(std::to_string(options_.minimum), rect, ink);
  }

  const SliderOptions options_;
};

class GaugeView : public ItemView {
 public:
  // The maximum is at least 1 because drawing divides by it.
  explicit GaugeView(const GaugeOptions& options)
      : ItemView(options.label, options.position, options.help_key),
        maximum_(std::max(options.maximum, 1)),
        length_(options.length) {}

  int value() const { return value_; }

  void set_value(int value) {
    const int bounded = std::clamp(value, 0, maximum_);
    if (std::exchange(value_, bounded) != bounded) redraw();
  }

  void describe(Outline& outline) const override {
    outline.emplace_back(element(Role::gauge, *this)).value = std::to_string(value_);
  }

 private:
  Size value_size() const override { return {length_, Item::height}; }
  void place_value(Rect) override {}

  void draw_label_and_decoration() override {
    constexpr int thickness = 10;
    ItemView::draw_label_and_decoration();
    // With a length of 200 and a maximum of 100, the value 25 fills 50 pixels. The leading 1.0
    // makes the product floating-point, so that it cannot overflow an int.
    draw_groove(value_rect(), thickness, std::lround(1.0 * length_ * value_ / maximum_),
                active_r());
  }

  const int maximum_;
  const int length_;
  int value_ = 0;
};

}  // namespace

Slider::Slider(Panel& panel, SliderOptions options)
    : Item(panel, make_view<SliderView>(std::move(options))) {}

int Slider::value() const { return view_as<SliderView>(*this).track.value; }

void Slider::set_value(int value) {
  view_as<SliderView>(*this).track.value = value;
  view().redraw();
}

Gauge::Gauge(Panel& panel, const GaugeOptions& options)
    : Item(panel, make_view<GaugeView>(options)) {}

int Gauge::value() const { return view_as<GaugeView>(*this).value(); }

void Gauge::set_value(int value) { view_as<GaugeView>(*this).set_value(value); }

}  // namespace toolkit
