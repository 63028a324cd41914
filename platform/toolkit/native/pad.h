// The surface under everything that is pressed: buttons, choices, check boxes, the pushpin.
#pragma once

#include <FL/Fl_Widget.H>

#include <functional>

#include "platform/toolkit/handler.h"

namespace toolkit::native {

/// Pressed with the left button or the space bar. A click leaves the keyboard where it was.
class Pad : public Fl_Widget {
 public:
  Pad() : Fl_Widget(0, 0, 1, 1) {}

  int handle(int event) override;

  bool is_down() const { return down_; }
  /// The colour of a button in the pad's present state.
  Fl_Color face(bool accented = false) const;
  /// A button's shape; returns the colour for what is drawn on it.
  Fl_Color draw_face(bool accented = false) const;

  Action paint;
  Action on_press;
  /// A menu opens as the button goes down, and with the right button too.
  bool opens_menu = false;
  /// What the right button does to a pad that opens no menu.
  Action on_right_button;

 private:
  void draw() override { paint(); }
  int push();
  int press_by_key();
  void change(bool& state, bool value);

  bool down_ = false;
  bool hovered_ = false;
};

}  // namespace toolkit::native
