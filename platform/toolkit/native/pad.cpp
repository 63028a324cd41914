/*
 * Turns mouse and keyboard events into presses and picks the colours for the resulting look.
 * `down_` and `hovered_` hold the state: handle() updates them, mostly through change(), which
 * redraws only when the value differs, and face() and draw_face() read them. A pad that opens a
 * menu fires as the button goes down; an ordinary one waits for the release.
 */
#include "platform/toolkit/native/pad.h"

#include <FL/fl_draw.H>

#include "platform/toolkit/native/views.h"

namespace toolkit::native {

int Pad::handle(int event) {
  switch (event) {
    case FL_ENTER:
    case FL_LEAVE:
      change(hovered_, event == FL_ENTER);
      return 1;
    case FL_HIDE:
    case FL_DEACTIVATE:
      hovered_ = down_ = false;
      return 0;
    case FL_FOCUS:
    case FL_UNFOCUS:
      redraw();
      return 1;
    case FL_PUSH:
      return push();
    case FL_DRAG:
      // Dragging off lifts the pad and dragging back presses it again, so a release outside finds
      // `down_` false and fires nothing.
      change(down_, !opens_menu && Fl::event_button1() && Fl::event_inside(this));
      return 1;
    case FL_RELEASE:
      if (!down_) return 1;
      // Both flags are settled before the call, because the handler may retire this pad.
      change(down_, false);
      change(hovered_, false);
      call(on_press);
      return 1;
    case FL_KEYBOARD:
      return press_by_key();
    default:
      return 0;
  }
}

int Pad::push() {
  if (opens_menu) {
    change(hovered_, false);
    call(on_press);
  } else if (Fl::event_button() == FL_LEFT_MOUSE) {
    change(down_, true);
  } else if (Fl::event_button() == FL_RIGHT_MOUSE) {
    call(on_right_button);
  }
  return 1;
}

int Pad::press_by_key() {
  const auto key = current_key();
  // Returning 0 tells FLTK that the key was not used here.
  if (key.character != ' ' && key.key != Key::enter) return 0;
  call(on_press);
  return 1;
}

void Pad::change(bool& state, bool value) {
  if (std::exchange(state, value) != value) redraw();
}

Fl_Color Pad::face(bool accented) const {
  if (!active_r()) return accented ? color::line : color::window;
  if (accented) return down_ || hovered_ ? color::dark_accent : color::accent;
  return down_ ? color::selection : hovered_ ? color::hover : color::button;
}

Fl_Color Pad::draw_face(bool accented) const {
  const Rect rect = rect_of(*this);
  if (!active_r()) {
    draw_plate(rect, face(accented), color::line);
    return color::inactive_text;
  }
  const bool focused = Fl::focus() == this;
  draw_plate(rect, face(accented), accented || focused ? color::accent : color::edge);
  if (focused) {
    const Rect ring = inset(rect, 1, 1);
    fl_rect(ring.x, ring.y, ring.width, ring.height, color::selection);
  }
  return accented ? color::field : color::text;
}

}  // namespace toolkit::native
