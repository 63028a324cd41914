// Draws pictures with the visual and the colours of one canvas.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/toolkit/canvas.h"
#include "viewer/pictures/reduction.h"

struct _XGC;

namespace viewer {

/// Owns an X graphics context.
class Pen {
 public:
  /// For all drawables as deep as this one.
  explicit Pen(toolkit::XId drawable);

  _XGC* get() const { return gc_.get(); }
  /// Set bits of a one-bit picture get the foreground.
  void set_colours(unsigned long foreground, unsigned long background) const;
  void fill(toolkit::XId drawable, toolkit::Rect area) const;

 private:
  std::unique_ptr<_XGC, void (*)(_XGC*)> gc_;
};

/// Copies a part of a one-bit picture to the same place in a drawable, in the pen's colours.
void put_bitmap(const pr_image& image, toolkit::Rect area, toolkit::XId drawable, const Pen& pen);

class Painter {
 public:
  explicit Painter(toolkit::Canvas& canvas);

  ScreenFormat format() const { return format_; }
  toolkit::VisualKind visual() const { return {format_.depth, visual_class_}; }
  /// Black on white, as nearly as the allocated colours allow.
  const Pen& pen() const { return pen_; }

  /// Allocates these colours for the indexed pictures to come, in place of those before. The viewer
  /// cannot go on without them.
  void add_colors(const std::vector<Colour>& colormap);

  /// Copies a part of a picture that suits the format to the same place in a drawable.
  void put(const pr_image& image, toolkit::Rect area, toolkit::XId drawable) const;

 private:
  using ChannelTable = std::array<std::uint32_t, 256>;

  std::vector<std::uint32_t> pixel_values(const pr_image& image, toolkit::Rect area) const;

  toolkit::Canvas& canvas_;
  Pen pen_;
  ScreenFormat format_;
  int visual_class_ = 0;
  ChannelTable red_{};  // What each level of a channel adds to a true-colour pixel.
  ChannelTable green_{};
  ChannelTable blue_{};
  std::vector<unsigned long> allocated_;
};

}  // namespace viewer
