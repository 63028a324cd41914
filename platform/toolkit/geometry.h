// Positions and sizes in pixels, and what a layout needs to know of the things it places.
#pragma once

#include <algorithm>

#include "platform/toolkit/tracked.h"

namespace toolkit {

struct Point {
  int x = 0;
  int y = 0;

  friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;

  bool operator==(const Size&) const = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  Point origin() const { return {x, y}; }
  Size size() const { return {width, height}; }
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  Point centre() const { return {x + width / 2, y + height / 2}; }
  bool operator==(const Rect&) const = default;
};

/// The smallest rectangle that holds both.
inline Rect bounding(const Rect& a, const Rect& b) {
  const int x = std::min(a.x, b.x);
  const int y = std::min(a.y, b.y);
  return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

/// Something to be placed next to: an item, a group of items, or the panel that holds them.
class Shape : public Tracked {
 public:
  /// In the coordinates of the panel, so that a panel's own rectangle starts at (0, 0).
  virtual Rect rect() const = 0;
};

/// Something a layout moves: an item, or a group of items.
class Placeable : public Shape {
 public:
  virtual void move_to(Point origin) = 0;
  /// Where the label ends and the value begins.
  virtual Point value_position() const = 0;
  /// What is hidden keeps its rectangle.
  virtual void set_shown(bool shown) = 0;
  /// What is inactive is greyed out and takes no input.
  virtual void set_active(bool active) = 0;

  void set_x(int x) { move_to({x, rect().y}); }
  void set_y(int y) { move_to({rect().x, y}); }
  void set_value_x(int x) { set_x(rect().x + x - value_position().x); }

  /// The group that places this, if there is one.
  Placeable* holder() const { return holder_.get(); }
  void set_holder(Placeable* holder) { holder_ = holder; }

 private:
  Weak<Placeable> holder_;
};

}  // namespace toolkit
