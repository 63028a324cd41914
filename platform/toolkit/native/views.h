// The widgets behind panes and items. They outlive the program's objects by a moment, so
// whatever a widget needs while it handles an event is kept here.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Group.H>

#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/canvas.h"
#include "platform/toolkit/native/handlers.h"
#include "platform/toolkit/native/theme.h"
#include "platform/toolkit/outline.h"

namespace toolkit::native {

inline constexpr XId no_window = 0;

/// A group whose children are its members, and are placed by hand.
class View : public Fl_Group {
 public:
  View();

  virtual void describe(Outline& outline) const = 0;

  std::string help_key;

 protected:
  /// The start of an element for this view, or for a part of it.
  Element element(Role role, const Fl_Widget& part) const;
};

class PaneView : public View {
 public:
  /// The frame's X window, or `no_window` just before that is destroyed.
  virtual void attach([[maybe_unused]] XId frame_window) {}

  /// Where the point (0, 0) of its contents is in the frame.
  virtual Point contents_origin() const { return {x(), y()}; }

  /// Scrolls so that a widget which has just got the keyboard is in view.
  virtual void reveal(const Fl_Widget&) {}

  Size wanted;
  bool fills = false;
  bool gives_way = false;
};

/// A label, and the widgets of a value to its right.
class ItemView : public View {
 public:
  ItemView(std::string label, Point position, std::string help_key);

  /// Takes the size that the label and the value need now.
  void measure();
  Rect value_rect() const;
  /// The widget that gets the keyboard, if any does.
  virtual Fl_Widget* keyboard_widget() { return children() > 0 ? child(0) : nullptr; }
  virtual bool wants_first_focus() const { return false; }
  void draw() override;

  Item* item = nullptr;
  std::string caption;  ///< The label in the program's encoding.
  Point origin;         ///< Within the panel.

 protected:
  virtual Size value_size() const = 0;
  virtual void place_value(Rect rect) = 0;
  /// The room that the label takes before the value.
  virtual Point value_offset() const;
  virtual void draw_label_and_decoration();

  std::string shown_label() const;
  /// The label as far as it fits, so that the outline holds nothing that is not on the screen.
  std::string visible_label() const;
  Element element(Role role, const Fl_Widget& part) const;
};

/// An item that shows its label itself, like a button.
class SelfLabelledView : public ItemView {
 public:
  using ItemView::ItemView;

 protected:
  Point value_offset() const override { return {}; }
  void draw_label_and_decoration() override {}
};

/// Takes clicks and the keyboard for a view that does its own drawing.
class InputArea : public Fl_Widget {
 public:
  InputArea() : Fl_Widget(0, 0, 1, 1) {}

  std::function<bool(int event)> on_event;

 private:
  int handle(int event) override { return on_event(event); }
  void draw() override {}
};

template <class Kind>
std::vector<Kind*> children_of(const Fl_Group& group) {
  std::vector<Kind*> found;
  for (int index = 0; index < group.children(); ++index) {
    if (auto* match = dynamic_cast<Kind*>(group.child(index))) found.push_back(match);
  }
  return found;
}

template <class Kind, class... Arguments>
Owned<Kind> make_view(Arguments&&... arguments) {
  return Owned<Kind>(std::make_unique<Kind>(std::forward<Arguments>(arguments)...).release());
}

/// The view of an item or pane, as the kind that its constructor made.
template <class Kind, class Object>
Kind& view_as(const Object& object) {
  return static_cast<Kind&>(object.view());
}

/// The key of the event being handled.
KeyEvent current_key(bool pressed = true);
bool is_return_key();

}  // namespace toolkit::native
