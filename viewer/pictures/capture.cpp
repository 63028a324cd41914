/*
 * Composes a true-colour picture of a screen rectangle from the windows that show in it. The
 * constructor walks the window tree once and lists the windows from back to front, each with its
 * clipped rectangle, visual and colormap, and the later calls work from that list. The picture is
 * filled starting at the front of the list, and pixel values become colours through one table per
 * colormap. Pixels and colormap cells are fetched from the server only then.
 */
#include "viewer/pictures/capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <memory>

namespace viewer {
namespace {

template <typename Value>
using XOwned = std::unique_ptr<Value, decltype([](Value* value) { XFree(value); })>;
using OwnedImage = std::unique_ptr<XImage, decltype([](XImage* image) { XDestroyImage(image); })>;

// Areas that do not meet give a width or height of zero or less, and intersecting such a result
// again keeps it so. For x ranges 0 to 10 and 15 to 20 the width is 10 - 15 = -5.
ScreenArea overlap(ScreenArea a, ScreenArea b) {
  const int x = std::max(a.x, b.x);
  const int y = std::max(a.y, b.y);
  return {x, y, std::min(a.x + a.width, b.x + b.width) - x,
          std::min(a.y + a.height, b.y + b.height) - y};
}

// What the pixel values under one colormap look like.
class ColourTable {
 public:
  ColourTable(Display* display, VisualID visual_id, Colormap colormap) {
    XVisualInfo wanted{.visualid = visual_id};
    int count = 0;
    const XOwned<XVisualInfo> visual(XGetVisualInfo(display, VisualIDMask, &wanted, &count));
    composite_ = visual->c_class == TrueColor || visual->c_class == DirectColor;
    masks_ = {visual->red_mask, visual->green_mask, visual->blue_mask};
    cells_.resize(visual->colormap_size);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      cells_[i].pixel = composite_ ? mvCompositePixel(i) : i;
    }
    XQueryColors(display, colormap, cells_.data(), static_cast<int>(cells_.size()));
  }

  Colour mvFindColorInColormap(unsigned long pixel) const {
    const auto cell = [&](unsigned long mask) {
      // Without separate channels the three lookups hit the same cell. An index past the table
      // gives black.
      const auto index = composite_ ? (pixel & mask) >> std::countr_zero(mask) : pixel;
      return index < cells_.size() ? cells_[index] : XColor{};
    };
    const auto high_byte = [](unsigned short value) -> std::uint8_t { return value >> 8; };
    const auto [red, green, blue] = masks_;
    return {high_byte(cell(red).red), high_byte(cell(green).green), high_byte(cell(blue).blue)};
  }

 private:
  // The pixel that has this level in every channel that goes so high.
  unsigned long mvCompositePixel(unsigned long level) const {
    // With masks F800, 07E0 and 001F, level 40 needs six bits and fits green alone, giving 40 << 5
    // = 0500. One query of 64 such pixels thus covers all three channels.
    unsigned long pixel = 0;
    for (const auto mask : masks_) {
      if (level >> std::popcount(mask) == 0) pixel |= level << std::countr_zero(mask);
    }
    return pixel;
  }

  bool composite_ = false;  // Each channel of a pixel is looked up by itself.
  std::array<unsigned long, 3> masks_{};
  std::vector<XColor> cells_;
};

std::vector<Window> children_of(Display* display, Window window) {
  Window root = 0;
  Window parent = 0;
  Window* first = nullptr;
  unsigned count = 0;
  // The server lists children from bottom to top, which gives windows_ its order.
  if (XQueryTree(display, window, &root, &parent, &first, &count) == 0) return {};
  const XOwned<Window> children(first);
  return {first, first + count};
}

}  // namespace

WindowCapture::WindowCapture(Display* display, XId top, ScreenArea area)
    : display_(display), area_(area) {
  Screen* screen = DefaultScreenOfDisplay(display);
  mvWalkTree(top, 0, 0, overlap(area, {0, 0, WidthOfScreen(screen), HeightOfScreen(screen)}));
}

void WindowCapture::mvWalkTree(XId window, int parent_x, int parent_y, ScreenArea clip) {
  XWindowAttributes state{};
  // Descendants of an unviewable window cannot be viewable, so the whole subtree can be dropped.
  if (XGetWindowAttributes(display_, window, &state) == 0 || state.map_state != IsViewable ||
      state.c_class == InputOnly || state.colormap == None) {
    return;
  }
  const int border = state.border_width;
  // A position counts from the parent's inside to the outer edge of the border. With parent_x 100,
  // x 10 and border 2, the outline starts at 110 and the children count from 112.
  const ScreenArea outline{parent_x + state.x, parent_y + state.y, state.width + 2 * border,
                           state.height + 2 * border};
  const auto part = overlap(outline, clip);
  if (part.width <= 0 || part.height <= 0) return;

  const ScreenArea inside{outline.x + border, outline.y + border, state.width, state.height};
  windows_.push_back({window, state.depth, XVisualIDFromVisual(state.visual), state.colormap, part,
                      inside.x, inside.y});
  for (const auto child : children_of(display_, window)) {
    mvWalkTree(child, inside.x, inside.y, overlap(inside, clip));
  }
}

bool WindowCapture::mvIsMultiVis() const {
  for (auto window = windows_.begin(); window != windows_.end(); ++window) {
    const auto covers_it = [&](const SeenWindow& other) {
      // Holds when one later window contains the whole part.
      return overlap(other.part, window->part) == window->part;
    };
    if (std::any_of(window + 1, windows_.end(), covers_it)) continue;
    const auto& top = windows_.front();
    if (window->depth != top.depth || window->visual != top.visual ||
        window->colormap != top.colormap) {
      return true;
    }
  }
  return false;
}

std::optional<pr_image> WindowCapture::CreateImageFromImg() const {
  if (area_.width <= 0 || area_.height <= 0 || !is_sound_size(area_.width, area_.height, 24)) {
    return std::nullopt;
  }
  auto image = new_image(area_.width, area_.height, 24);
  mvDoWindowsFrontToBack(image);
  return image;
}

// The server's idea of a window's covered parts is undefined, so each pixel is taken from the
// frontmost window that has it.
void WindowCapture::mvDoWindowsFrontToBack(pr_image& image) const {
  auto taken = new_image(image.width, image.height, 1);
  auto missing = std::int64_t{image.width} * image.height;
  std::map<XId, ColourTable> tables;
  for (auto window = windows_.rbegin(); window != windows_.rend() && missing > 0; ++window) {
    const auto [left, top, width, height] = window->part;
    // Coordinates count from inside the border, so a part that begins in a border of 2 is asked
    // for at -2.
    const OwnedImage pixels(XGetImage(display_, window->id, left - window->origin_x,
                                      top - window->origin_y, width, height, AllPlanes, ZPixmap));
    if (!pixels) return;
    // A colormap belongs to one visual, so its id is enough of a key, and the cells are queried
    // once per colormap.
    const auto& table =
        tables.try_emplace(window->colormap, display_, window->visual, window->colormap)
            .first->second;
    // The constructor clipped each part to area_, so x and y stay within the picture.
    for (int row = 0, y = top - area_.y; row < height; ++row, ++y) {
      for (int column = 0, x = left - area_.x; column < width; ++column, ++x) {
        if (taken.bit_at(x, y)) continue;
        image.set_colour(x, y, table.mvFindColorInColormap(XGetPixel(pixels.get(), column, row)));
        taken.set_bit(x, y);
        --missing;
      }
    }
  }
}

}  // namespace viewer
