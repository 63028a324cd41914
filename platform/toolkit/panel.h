// Panes, the strips a frame is divided into; panels, the panes that hold items; and items.
#pragma once

#include <string>
#include <vector>

#include "platform/toolkit/frame.h"

namespace toolkit {

/// As wide as its frame, and right below the shown pane created before it.
class Pane : public Shape {
 public:
  ~Pane() override;

  Rect rect() const override;
  /// The distance from the top of the frame.
  int top() const;

  /// What `Frame::fit` makes room for.
  Size wanted_size() const;
  void set_width(int width);
  void set_height(int height);
  /// A pane that fills takes whatever height the others leave.
  void set_fills(bool fills);

  /// A hidden pane takes no room, and keeps its contents.
  void set_shown(bool shown);
  bool is_shown() const;

  /// "file:item" names the text that F1 shows; see help_texts.h.
  void set_help_key(const std::string& key);

  native::PaneView& view() const { return *view_; }

 protected:
  Pane(Frame& frame, native::Owned<native::PaneView> view);

 private:
  native::Owned<native::PaneView> view_;
};

class Button;
class Item;

struct PanelOptions {
  bool border = false;
  bool fills = false;
  bool shown = true;
  std::string help_key;
  /// When the frame is too low for all its panes, this one gives way and gets a scroll bar.
  bool scrolls = false;
};

class Panel : public Pane {
 public:
  /// The usual distance between items, and from the last ones to the edges.
  static constexpr int item_gap = 10;

  explicit Panel(Frame& frame, const PanelOptions& options = {});

  /// Makes the panel want room for its shown items.
  void fit();
  void fit_width();
  void fit_height();

  /// The y of a row of one-line items, counted from 0.
  static int row_y(int row);

  /// The button stands out, and Return presses it unless a text field has the keyboard.
  void set_default_button(Button& button);

  /// In the order of their creation, which is also the order of the Tab key.
  std::vector<Item*> items() const;

  template <class Kind>
  std::vector<Kind*> items_of() const;
};

/// A label and a value, as large as they need to be. One-line items are all `Item::height` high.
class Item : public Placeable {
 public:
  static constexpr int height = 26;

  ~Item() override;

  Rect rect() const override;
  void move_to(Point origin) override;
  Point value_position() const override;
  void set_shown(bool shown) override;
  bool is_shown() const;
  void set_active(bool active) override;
  bool is_active() const;

  /// A new label changes the item's width; its left edge stays.
  std::string label() const;
  void set_label(const std::string& label);
  std::string help_key() const;
  void set_help_key(const std::string& key);

  /// Gives the item the keyboard.
  void focus();

  native::ItemView& view() const { return *view_; }

 protected:
  Item(Panel& panel, native::Owned<native::ItemView> view);

 private:
  native::Owned<native::ItemView> view_;
};

template <class Kind>
std::vector<Kind*> Panel::items_of() const {
  std::vector<Kind*> found;
  for (Item* item : items()) {
    if (auto* match = dynamic_cast<Kind*>(item)) found.push_back(match);
  }
  return found;
}

}  // namespace toolkit
