#include "viewer/views/painter.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "platform/toolkit/application.h"

namespace viewer {
namespace {

using toolkit::Rect;
using toolkit::x_display;

constexpr int exit_no_colormap = -1;
constexpr int word_bits = 32;

auto levels_under(unsigned long mask) {
  std::array<std::uint32_t, 256> table{};
  if (mask == 0) return table;
  const int shift = std::countr_zero(mask);
  for (std::size_t level = 0; level < table.size(); ++level) {
    table[level] = level * (mask >> shift) / (table.size() - 1) << shift;
  }
  return table;
}

int brightness(Colour colour) { return colour.red + colour.green + colour.blue; }

}  // namespace

Pen::Pen(toolkit::XId drawable)
    : gc_(XCreateGC(x_display(), drawable, 0, nullptr), [](GC gc) { XFreeGC(x_display(), gc); }) {
  XSetGraphicsExposures(x_display(), get(), False);
}

void Pen::set_colours(unsigned long foreground, unsigned long background) const {
  XSetForeground(x_display(), get(), foreground);
  XSetBackground(x_display(), get(), background);
}

void Pen::fill(toolkit::XId drawable, Rect area) const {
  XFillRectangle(x_display(), drawable, get(), area.x, area.y, area.width, area.height);
}

void put_bitmap(const pr_image& image, Rect area, toolkit::XId drawable, const Pen& pen) {
  XImage bits{.width = image.width,
              .height = image.height,
              .format = XYBitmap,
              .data = const_cast<char*>(platform::text_of(image.data).data()),
              .byte_order = MSBFirst,
              .bitmap_unit = 8,
              .bitmap_bit_order = MSBFirst,
              .bitmap_pad = 16,
              .depth = 1,
              .bytes_per_line = static_cast<int>(image.line_bytes),
              .bits_per_pixel = 1};
  XInitImage(&bits);
  XPutImage(x_display(), drawable, pen.get(), &bits, area.x, area.y, area.x, area.y, area.width,
            area.height);
}

Painter::Painter(toolkit::Canvas& canvas) : canvas_(canvas), pen_(canvas.paint_window()) {
  XWindowAttributes window{};
  XGetWindowAttributes(x_display(), canvas.paint_window(), &window);
  visual_class_ = window.visual->c_class;
  format_ = {window.depth, visual_class_ == StaticGray || visual_class_ == GrayScale};
  red_ = levels_under(window.visual->red_mask);
  green_ = levels_under(window.visual->green_mask);
  blue_ = levels_under(window.visual->blue_mask);
  add_colors({black, white});
}

void Painter::add_colors(const std::vector<Colour>& colormap) {
  std::vector<toolkit::Rgb> colours;
  for (const auto& [red, green, blue] : colormap) colours.push_back({red, green, blue});
  auto pixels = canvas_.allocate_colors(colours);
  if (!pixels) {
    std::fputs(platform::translate("Unable to create colormap, aborting\n"), stderr);
    std::exit(exit_no_colormap);
  }
  allocated_ = std::move(*pixels);
  const auto [darkest, lightest] = std::ranges::minmax_element(colormap, {}, brightness);
  pen_.set_colours(allocated_[darkest - colormap.begin()], allocated_[lightest - colormap.begin()]);
}

void Painter::put(const pr_image& image, Rect area, toolkit::XId drawable) const {
  area.width = std::min(area.right(), image.width) - area.x;
  area.height = std::min(area.bottom(), image.height) - area.y;
  if (area.width <= 0 || area.height <= 0) return;
  if (image.depth == 1) return put_bitmap(image, area, drawable, pen_);

  // Xlib repacks these words for a server that keeps its pixels in another size or order.
  auto pixels = pixel_values(image, area);
  XImage words{.width = area.width,
               .height = area.height,
               .format = ZPixmap,
               .data = reinterpret_cast<char*>(pixels.data()),
               .byte_order = std::endian::native == std::endian::big ? MSBFirst : LSBFirst,
               .bitmap_unit = word_bits,
               .bitmap_pad = word_bits,
               .depth = format_.depth,
               .bits_per_pixel = word_bits};
  XInitImage(&words);
  XPutImage(x_display(), drawable, pen_.get(), &words, 0, 0, area.x, area.y, area.width,
            area.height);
}

std::vector<std::uint32_t> Painter::pixel_values(const pr_image& image, Rect area) const {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(area.width) * area.height);
  auto out = pixels.begin();
  for (int y = area.y; y < area.bottom(); ++y) {
    for (int x = area.x; x < area.right(); ++x) {
      if (image.is_indexed()) {
        *out++ = allocated_[image.row(y)[x]];
      } else {
        const auto colour = image.colour_at(x, y);
        *out++ = red_[colour.red] | green_[colour.green] | blue_[colour.blue];
      }
    }
  }
  return pixels;
}

}  // namespace viewer
