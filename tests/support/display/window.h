// One frame of a program under test, read through its outline and driven by real input.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/outline.h"

namespace test {

class Desktop;
using toolkit::Element;
using toolkit::Role;

/// Stands for one stay on the screen: a frame that is hidden and shown again is another Window.
///
/// Items are found by label; `nth` tells apart those with the same one, in the order of creation.
/// Reading takes the latest outline as it is: poll it with `eventually`, or call `settle` first.
class Window {
 public:
  Window(const Desktop& desktop, unsigned long id) : desktop_(&desktop), id_(id) {}

  unsigned long id() const { return id_; }
  bool is_shown() const;
  /// Waits until the program has handled all input so far, or the window is gone.
  const Window& settle() const;

  /// Empty when the window is gone.
  toolkit::Outline outline() const;
  std::vector<Element> all(Role role) const;
  std::vector<std::string> labels(Role role) const;
  std::optional<Element> find(Role role, const std::string& label = "", int nth = 0) const;
  /// Waits for the element.
  Element get(Role role, const std::string& label = "", int nth = 0) const;

  std::string title() const { return frame().label; }
  bool is_busy() const { return !frame().active; }
  int bells() const;
  std::string footer() const { return value_of(Role::left_footer); }
  std::string right_footer() const { return value_of(Role::right_footer); }
  std::string field(const std::string& label, int nth = 0) const;
  /// Of the text view.
  std::string text() const { return value_of(Role::text_view); }
  /// All messages, one below the other: the text of a notice.
  std::string messages() const;
  /// All rows of the list, in view or not.
  std::vector<std::string> rows() const;
  /// The chosen entries of a choice or of check boxes.
  std::vector<std::string> chosen(const std::string& label, int nth = 0) const;

  toolkit::Rect rect() const;
  /// The columns within the element, inside its edge, in which anything differs from its
  /// background.
  std::vector<int> inked_columns(const Element& element) const;
  toolkit::Point on_screen(toolkit::Point in_window) const { return rect().origin() + in_window; }

  /// Each waits until the frame is not busy and the item is active.
  void press(const std::string& button, int nth = 0) const;
  /// Replaces a text field's text, and leaves the keyboard there.
  void fill(const std::string& field, const std::string& text, int nth = 0) const;
  /// Adds to the end of the text view's text.
  void write(const std::string& text) const;
  /// An entry of a choice of either style, or a check box.
  void choose(const std::string& label, const std::string& entry, int nth = 0) const;
  /// An entry of a button's menu, after the entries that lead to it.
  void pick(const std::string& button, const std::vector<std::string>& path, int nth = 0) const;
  /// Opens a button's or a stack's menu, reads its entries, and closes it.
  std::vector<Element> menu_of(Role opener, const std::string& label, int nth = 0) const;
  void click_row(const std::string& text, int times = 1) const;
  /// Clicks the element and waits until it has the keyboard.
  void focus(Role role, const std::string& label = "", int nth = 0) const;

  /// Clicks whatever state the frame or the element is in.
  void click(const Element& element, int button = 1, int times = 1) const;

  /// As a window manager would.
  void raise() const;
  void resize(toolkit::Size size) const;
  void close() const;

 private:
  Element frame() const;
  std::string value_of(Role role) const;
  Element ready(Role role, const std::string& label, int nth) const;
  std::vector<Element> open_menu(const Element& opener) const;
  void walk_menu(const Element& opener, const std::vector<std::string>& path) const;
  void await(const std::string& what, const std::function<bool()>& condition) const;
  std::optional<std::string> read_property(const char* name) const;
  bool has_keyboard() const;

  const Desktop* desktop_;
  unsigned long id_;
};

}  // namespace test
